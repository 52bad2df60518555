#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"

class WdoPutSymlinkResult;

class WdoPutSymlinkCall
    : public WdoAsyncCall<WdoPutSymlinkCall, WdoPutSymlinkOptions, std::shared_ptr<WdoPutSymlinkResult>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
