/*
 * Runs a storage policy check in the background; its answer is a text, null until set.
 */
#pragma once

#include <memory>
#include <string>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoCheckStoragePolicyCall
    : public WdoAsyncCall<WdoCheckStoragePolicyCall, WdoCheckStoragePolicyOptions, std::shared_ptr<std::string>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
