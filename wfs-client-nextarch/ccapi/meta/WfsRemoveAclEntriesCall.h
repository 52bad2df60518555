#pragma once

#include <memory>

#include "wirax-store/core/WdoRemoveAclEntriesCall.h"

class WdoStoreHandleCtx;

// Removes ACL entries of a path (removeAclEntries).
class WfsRemoveAclEntriesCall : public WdoRemoveAclEntriesCall {
public:
    using WdoRemoveAclEntriesCall::WdoRemoveAclEntriesCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
