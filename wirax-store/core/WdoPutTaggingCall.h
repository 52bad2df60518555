#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoPutTaggingCall : public WdoAsyncCall<WdoPutTaggingCall, WdoPutTaggingOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
