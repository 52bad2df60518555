/*
 * Takes the delete options for one object and keeps the store's answer, null until a run sets it.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"

class WdoDeleteObjectResult;

class WdoDeleteObjectCall
    : public WdoAsyncCall<WdoDeleteObjectCall, WdoDeleteObjectOptions, std::shared_ptr<WdoDeleteObjectResult>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
