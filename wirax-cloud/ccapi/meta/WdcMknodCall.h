#pragma once

#include <memory>

#include "wirax-store/core/WdoMknodCall.h"

// mknod of the object store: an empty object at the path's key, written only when no object
// holds the key yet (the write forbids overwriting): a present object is refused with 4111
// "File already exists: <key>" and keeps its data. A refusal after a resend, or a failure
// without a clear refusal, is settled by reading the key: an empty object there is this
// call's (an earlier send stored it) and the call succeeds; a key that cannot be read after
// such a refusal fails as an unknown outcome (3005), never as "already exists". The result is true after success.
class WdcMknodCall : public WdoMknodCall {
public:
    using WdoMknodCall::WdoMknodCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
