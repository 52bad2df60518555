/*
 * Runs WdoRemoveAclOptions through WdoAsyncCall with a plain bool as the result type.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoRemoveAclCall : public WdoAsyncCall<WdoRemoveAclCall, WdoRemoveAclOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
