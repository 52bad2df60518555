#pragma once

#include <memory>

#include "wirax-store/core/WdoModifyAclEntriesCall.h"

class WdoStoreHandleCtx;

// Adds or changes ACL entries of a path (modifyAclEntries).
class WfsModifyAclEntriesCall : public WdoModifyAclEntriesCall {
public:
    using WdoModifyAclEntriesCall::WdoModifyAclEntriesCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
