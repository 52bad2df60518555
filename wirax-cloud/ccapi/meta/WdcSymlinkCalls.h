#pragma once

#include <memory>

#include "wirax-store/core/WdoCreateSymlinkCall.h"
#include "wirax-store/core/WdoGetLinkTargetCall.h"

// createSymlink of the object store (Kvy dialect only): a symlink object at the link's key
// naming the target's key. Link and target must lie in one bucket (4131 otherwise) and the
// link never replaces an existing object (the store answers a taken key with its refusal).
// The S3 dialect is refused with 4001 before any request. Result: true once written.
class WdcCreateSymlinkCall : public WdoCreateSymlinkCall {
public:
    using WdoCreateSymlinkCall::WdoCreateSymlinkCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};

// getLinkTarget of the object store (Kvy dialect only): the full path of the key a symlink
// object names, in the link's scheme and bucket, without user info. A key that is no link,
// or is missing, fails with the store's answer; the S3 dialect is refused with 4001.
class WdcGetLinkTargetCall : public WdoGetLinkTargetCall {
public:
    using WdoGetLinkTargetCall::WdoGetLinkTargetCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
