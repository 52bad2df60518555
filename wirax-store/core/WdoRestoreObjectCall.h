/*
 * Binds WdoRestoreObjectOptions, from the object option records, to a bool result through
 * WdoAsyncCall.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"

class WdoRestoreObjectCall : public WdoAsyncCall<WdoRestoreObjectCall, WdoRestoreObjectOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
