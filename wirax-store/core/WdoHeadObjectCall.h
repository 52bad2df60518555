/*
 * Yields a shared WdoHeadObjectResult; its metaInfo is a further forward-declared type with a
 * header of its own.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"

class WdoHeadObjectResult;

class WdoHeadObjectCall
    : public WdoAsyncCall<WdoHeadObjectCall, WdoHeadObjectOptions, std::shared_ptr<WdoHeadObjectResult>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
