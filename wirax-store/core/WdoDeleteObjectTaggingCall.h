/*
 * Ties WdoDeleteObjectTaggingOptions to a bool result on top of WdoAsyncCall, whose constructors
 * it inherits unchanged.
 */
#pragma once

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"

class WdoDeleteObjectTaggingCall
    : public WdoAsyncCall<WdoDeleteObjectTaggingCall, WdoDeleteObjectTaggingOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
