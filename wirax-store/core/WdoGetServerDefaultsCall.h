/*
 * Yields a shared WdoServerDefaults for WdoGetServerDefaultsOptions; only the name is declared
 * here, not the members.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoServerDefaults;

class WdoGetServerDefaultsCall
    : public WdoAsyncCall<WdoGetServerDefaultsCall, WdoGetServerDefaultsOptions, std::shared_ptr<WdoServerDefaults>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
