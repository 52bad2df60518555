/*
 * Makes WdoSetPermissionOptions the input and bool the result of a WdoAsyncCall.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoSetPermissionCall : public WdoAsyncCall<WdoSetPermissionCall, WdoSetPermissionOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
