/*
 * Yields a shared WdoGetObjectTaggingResult, whose tagPair map is itself a shared pointer and
 * starts out null, so test both.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"

class WdoGetObjectTaggingResult;

class WdoGetObjectTaggingCall : public WdoAsyncCall<WdoGetObjectTaggingCall, WdoGetObjectTaggingOptions,
                                                    std::shared_ptr<WdoGetObjectTaggingResult>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
