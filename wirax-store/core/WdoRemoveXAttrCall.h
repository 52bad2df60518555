/*
 * Binds WdoRemoveXAttrOptions to a bool result, with the constructors taken from WdoAsyncCall.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoRemoveXAttrCall : public WdoAsyncCall<WdoRemoveXAttrCall, WdoRemoveXAttrOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
