#pragma once

#include <memory>

#include "wirax-store/core/WdoGetFileStatusCall.h"

// getFileStatus of the object store: the path status over objects (root without a
// request, file, marker, S3 folder or implicit directory) as a store-layer file status,
// following one symbolic link (Kvy, extended status): the result then describes the
// target, its path the link's with the target's key, and its type the target's (a link
// to a directory reports a directory). Storage-class codes follow the URL's scheme ("kvy"
// or S3 names). A meta-info mtime replaces the store's time only when it is set. Paths in
// the result carry no user info.
class WdcGetFileStatusCall : public WdoGetFileStatusCall {
public:
    using WdoGetFileStatusCall::WdoGetFileStatusCall;

    // The lookups are awaited in a coroutine; execute waits for them on the calling thread.
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
    fluxcoro::coro::Lazy<void> lazyExecute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
