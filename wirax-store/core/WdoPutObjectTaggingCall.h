#pragma once

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"

class WdoPutObjectTaggingCall : public WdoAsyncCall<WdoPutObjectTaggingCall, WdoPutObjectTaggingOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
