#pragma once

#include <memory>

#include "wirax-store/core/WdoCreateSymlinkCall.h"

class WdoStoreHandleCtx;

// Creates a symbolic link at the link path pointing to the target path (createSymlink).
// Only the link path has its links resolved; the target goes to the service as given. A
// link and a target in different buckets are refused (4120): the service keeps paths only,
// so such a link would silently point into the link's own bucket.
class WfsCreateSymlinkCall : public WdoCreateSymlinkCall {
public:
    using WdoCreateSymlinkCall::WdoCreateSymlinkCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
