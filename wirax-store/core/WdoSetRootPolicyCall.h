/*
 * Makes WdoSetRootPolicyOptions the input and bool the result of a WdoAsyncCall.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoSetRootPolicyCall : public WdoAsyncCall<WdoSetRootPolicyCall, WdoSetRootPolicyOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
