/*
 * Asynchronous call for listing access policies, delivering a shared result whose full type
 * callers must include to read it.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoListAccessPolicyResult;

class WdoListAccessPolicyCall : public WdoAsyncCall<WdoListAccessPolicyCall, WdoListAccessPolicyOptions,
                                                    std::shared_ptr<WdoListAccessPolicyResult>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
