/*
 * Gives WdoAsyncCall the option record WdoRemoveAclEntriesOptions and a bool result, adding
 * nothing else.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoRemoveAclEntriesCall : public WdoAsyncCall<WdoRemoveAclEntriesCall, WdoRemoveAclEntriesOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
