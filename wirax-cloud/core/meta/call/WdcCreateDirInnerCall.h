#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcStoreHandleCtx;
class WdoFileMetaInfo;

// A directory to create: its key ("a/b" or "a/b/", empty for the root), the meta info every
// marker written carries, and whether missing parents are created too.
class WdcCreateDirInnerRequest {
public:
    using StringPtr = std::shared_ptr<std::string>;
    virtual ~WdcCreateDirInnerRequest() = default;

    const StringPtr& getPath() const { return path; }
    void setPath(StringPtr v) { path = std::move(v); }
    const StringPtr& getBucket() const { return bucket; }
    void setBucket(StringPtr v) { bucket = std::move(v); }
    const std::shared_ptr<WdoFileMetaInfo>& getMetaInfo() const { return metaInfo; }
    void setMetaInfo(std::shared_ptr<WdoFileMetaInfo> v) { metaInfo = std::move(v); }
    bool isCreateParent() const { return createParent; }
    void setCreateParent(bool v) { createParent = v; }

private:
    StringPtr path = std::make_shared<std::string>();
    StringPtr bucket = std::make_shared<std::string>();
    std::shared_ptr<WdoFileMetaInfo> metaInfo;
    bool createParent = true;
};

class WdcCreateDirInnerResponse {
public:
    using StringPtr = std::shared_ptr<std::string>;
    virtual ~WdcCreateDirInnerResponse() = default;
    const StringPtr& getEtag() const { return etag; }
    void setEtag(StringPtr v) { etag = std::move(v); }

private:
    StringPtr etag = std::make_shared<std::string>();
};

// Makes a directory by writing marker objects ("<key>/", zero bytes, the meta info in the
// Kvy dialect). It first walks from the directory up towards the root with status probes
// that do not list, until one level exists: a file at the directory itself is refused with
// 4111 "File already exists: /a/b", a file at a parent with 4110 "Parent not directory: /a";
// a probe that fails with anything but "not found" (a denial, a server error) ends the call
// with that failure, so no marker is ever written beside a file it could not see. Then,
// top-most first, the markers of the missing levels are written (with createParent), or only
// the directory's own (without); a write that fails ends the call with its failure, the
// markers written before it stay. A directory found without a modify time gets its own
// marker written as well.
class WdcCreateDirInnerCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcCreateDirInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcCreateDirInnerCall() override;

    void setBucket(StringPtr v) { request->setBucket(std::move(v)); }
    void setPath(StringPtr v) { request->setPath(std::move(v)); }
    void setMetaInfo(std::shared_ptr<WdoFileMetaInfo> v) { request->setMetaInfo(std::move(v)); }
    void setCreateParent(bool v) { request->setCreateParent(v); }

    // The outcome is the context's status.
    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    const std::shared_ptr<WdcCreateDirInnerResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WdcCreateDirInnerRequest> request;
    std::shared_ptr<WdcCreateDirInnerResponse> response;
};
