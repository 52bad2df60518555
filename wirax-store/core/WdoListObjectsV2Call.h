/*
 * Asynchronous call for the continuation-token listing, with option and result types separate from
 * the marker-based one.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"

class WdoListObjectsV2Result;

class WdoListObjectsV2Call
    : public WdoAsyncCall<WdoListObjectsV2Call, WdoListObjectsV2Options, std::shared_ptr<WdoListObjectsV2Result>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
