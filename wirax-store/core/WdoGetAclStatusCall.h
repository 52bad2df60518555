/*
 * Yields a shared WdoAclStatus, only declared here, so code reading the result needs its full
 * definition.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoAclStatus;

class WdoGetAclStatusCall
    : public WdoAsyncCall<WdoGetAclStatusCall, WdoGetAclStatusOptions, std::shared_ptr<WdoAclStatus>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
