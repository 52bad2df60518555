/*
 * Binds WdoRenameOptions to a bool result; WdoAsyncCall supplies the constructors.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoRenameCall : public WdoAsyncCall<WdoRenameCall, WdoRenameOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
