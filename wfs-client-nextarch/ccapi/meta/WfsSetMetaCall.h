#pragma once

#include <memory>

#include "wirax-store/core/WdoSetMetaCall.h"

class WdoStoreHandleCtx;

// Applies a whole meta info record to a path (setMeta): ACL, extended attributes, owner, permission and times, each by
// its own request, stopping at the first that fails.
class WfsSetMetaCall : public WdoSetMetaCall {
public:
    using WdoSetMetaCall::WdoSetMetaCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
