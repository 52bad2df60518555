/*
 * Ties the ACL-entry modification options and a bool result to the shared async call template.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoModifyAclEntriesCall : public WdoAsyncCall<WdoModifyAclEntriesCall, WdoModifyAclEntriesOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
