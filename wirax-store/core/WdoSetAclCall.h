/*
 * Binds WdoSetAclOptions to a bool result, reusing the constructors of WdoAsyncCall.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoSetAclCall : public WdoAsyncCall<WdoSetAclCall, WdoSetAclOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
