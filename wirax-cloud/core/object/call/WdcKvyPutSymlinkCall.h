#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcKvyPutSymlinkRequest;
class WdcKvyPutSymlinkResponse;
class WdcStoreHandleCtx;
class WdoFileMetaInfo;

// Writes a symbolic-link object (Kvy only). A 409 answer is rewritten after the failure line:
// "Original ErrorCode is 409. " + the message, with code 4111 (file exists) when the store says
// FileAlreadyExists. A link that forbids overwriting and fails where the answer cannot tell whether
// it was stored (refused after a send that may have been stored, or no clear refusal) reads the
// key's link (GET ?symlink): a link to this target is this call's, and the call succeeds with its
// ETag and version id; another object, or none, leaves the failure as it came; a key that cannot be
// read leaves a refusal after a send that may have been stored as an unknown outcome
// (wdcLeaveUnsettled). One thread; one execution.
class WdcKvyPutSymlinkCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcKvyPutSymlinkCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcKvyPutSymlinkCall() override;

    void setBucket(StringPtr bucket);
    void setObject(StringPtr key);
    void setTarget(StringPtr target);
    void setStorageClass(StringPtr storageClass);
    void setMetaInfo(std::shared_ptr<WdoFileMetaInfo> metaInfo);
    void setForbidOverwrite(bool forbidOverwrite);

    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);

    const std::shared_ptr<WdcKvyPutSymlinkResponse>& getResponse() const { return response; }
    // Whether an earlier send may have been stored, at any layer (wdcMayHaveStoredBefore).
    bool mayHaveStoredBefore() const;

private:
    void settleFromKey(std::shared_ptr<WdcStoreHandleCtx>& ctx, const std::string& what);

    std::shared_ptr<WdcKvyPutSymlinkRequest> request;
    std::shared_ptr<WdcKvyPutSymlinkResponse> response;
};
