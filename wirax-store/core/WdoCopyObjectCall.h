/*
 * Couples the copy options with the new object's details, a null pointer until filled in.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"

class WdoCopyObjectResult;

class WdoCopyObjectCall
    : public WdoAsyncCall<WdoCopyObjectCall, WdoCopyObjectOptions, std::shared_ptr<WdoCopyObjectResult>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
