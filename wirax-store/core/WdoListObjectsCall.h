/*
 * Asynchronous call for the marker-based object listing; everything but the types comes from
 * WdoAsyncCall.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"

class WdoListObjectsResult;

class WdoListObjectsCall
    : public WdoAsyncCall<WdoListObjectsCall, WdoListObjectsOptions, std::shared_ptr<WdoListObjectsResult>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
