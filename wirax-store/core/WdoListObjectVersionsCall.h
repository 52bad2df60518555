/*
 * Asynchronous call for a version listing, passing itself to WdoAsyncCall as the first template
 * argument along with options and result.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"

class WdoListObjectVersionsResult;

class WdoListObjectVersionsCall : public WdoAsyncCall<WdoListObjectVersionsCall, WdoListObjectVersionsOptions,
                                                      std::shared_ptr<WdoListObjectVersionsResult>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
