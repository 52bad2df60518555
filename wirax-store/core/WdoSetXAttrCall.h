/*
 * Binds WdoSetXAttrOptions to a bool result and adds nothing to WdoAsyncCall.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoSetXAttrCall : public WdoAsyncCall<WdoSetXAttrCall, WdoSetXAttrOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
