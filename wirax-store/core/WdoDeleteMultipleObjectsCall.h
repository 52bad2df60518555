#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"

#include <vector>

class WdoDeleteMultipleObjectsResult;
// Result: one entry per deleted key (none in quiet mode), present after every success.
class WdoDeleteMultipleObjectsCall
    : public WdoAsyncCall<WdoDeleteMultipleObjectsCall, WdoDeleteMultipleObjectsOptions,
                          std::shared_ptr<std::vector<std::shared_ptr<WdoDeleteMultipleObjectsResult>>>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
