/*
 * An asynchronous call that answers with a plain bool instead of a result object.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoIsFileClosedCall : public WdoAsyncCall<WdoIsFileClosedCall, WdoIsFileClosedOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
