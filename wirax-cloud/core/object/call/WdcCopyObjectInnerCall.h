#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcCopyObjectInnerRequest;
class WdcCopyObjectInnerResponse;
class WdcStoreHandleCtx;
class WdoFileMetaInfo;

// One server-side CopyObject in the dialect of the options: a plain copy, the storage-class
// move (onto itself with a new class), new metadata in place, or the copy step of a rename
// with overwriting forbidden. The store's status reaches the handle context unchanged.
class WdcCopyObjectInnerCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcCopyObjectInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcCopyObjectInnerCall() override;

    void setSrcBucket(StringPtr v);
    void setSrcObject(StringPtr v);
    void setDstBucket(StringPtr v);
    void setDstObject(StringPtr v);
    void setStorageClass(StringPtr v);
    // The version of the source to copy.
    void setVersionId(StringPtr v);
    void setForbidOverwrite(bool v);
    void setTaggingDirective(bool v);
    void setMetadataDirective(bool v);
    // Passed on only when present.
    void setMetaInfo(std::shared_ptr<WdoFileMetaInfo> metaInfo);
    // Passed on only when non-empty.
    void setChecksum(StringPtr crc32);
    // Refuses the copy when the source no longer carries this ETag.
    void setSourceIfMatch(StringPtr etag);
    // Keeps one further user-metadata header (full name) when the metadata is replaced.
    void setUserMeta(const std::string& header, StringPtr value);
    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    std::shared_ptr<WdcCopyObjectInnerResponse> getResponse() const { return response; }
    // Whether an earlier send may have been stored (wdcMayHaveStoredBefore): its answer may
    // then describe what that send did.
    bool mayHaveStoredBefore() const;

private:
    std::shared_ptr<WdcCopyObjectInnerRequest> request;
    std::shared_ptr<WdcCopyObjectInnerResponse> response;
};
