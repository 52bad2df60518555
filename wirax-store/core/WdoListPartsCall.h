/*
 * Asynchronous call that lists the parts of a multipart upload and yields a shared result.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"

class WdoListPartsResult;

class WdoListPartsCall
    : public WdoAsyncCall<WdoListPartsCall, WdoListPartsOptions, std::shared_ptr<WdoListPartsResult>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
