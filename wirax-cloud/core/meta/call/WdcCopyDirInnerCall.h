#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wirax-cloud/core/meta/WdcDirTasks.h"
#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"
#include "wirax-store/core/WdoStrUtil.h"

class WdcCopyObjectInnerCall;
class WdcStoreHandleCtx;

// Which directory to copy where, inside one bucket; a batch size above 0 copies in Kvy
// batch copies of that many pairs, otherwise one copy per object.
class WdcCopyDirInnerRequest {
public:
    using StringPtr = std::shared_ptr<std::string>;
    virtual ~WdcCopyDirInnerRequest() = default;

    const StringPtr& getSrcDir() const { return srcPath; }
    void setSrcPath(StringPtr v) { srcPath = std::move(v); }
    const StringPtr& getDstDir() const { return dstPath; }
    void setDstPath(StringPtr v) { dstPath = std::move(v); }
    const StringPtr& getBucket() const { return bucket; }
    void setBucket(StringPtr v) { bucket = std::move(v); }
    int32_t getBatchSize() const { return batchSize; }
    void setBatchSize(int32_t v) { batchSize = v; }
    int32_t getListType() const { return listType; }
    void setListType(int32_t v) { listType = v; }

private:
    StringPtr srcPath = std::make_shared<std::string>();
    StringPtr dstPath = std::make_shared<std::string>();
    StringPtr bucket = std::make_shared<std::string>();
    int32_t batchSize = 0;
    int32_t listType = 1;
};

// The plan (every listed source key with its destination key) and every copy that failed.
class WdcCopyDirInnerResponse {
public:
    virtual ~WdcCopyDirInnerResponse() = default;
    const std::shared_ptr<WdoStringPairMap>& getCopyResultList() const { return plan; }
    const std::vector<WdcDirFailure>& getFailures() const { return failures; }
    void setFailures(std::vector<WdcDirFailure> v) { failures = std::move(v); }

private:
    std::shared_ptr<WdoStringPairMap> plan = std::make_shared<WdoStringPairMap>();
    std::vector<WdcDirFailure> failures;
};

// Copies every object below a source prefix to the same place below a destination prefix
// of the same bucket. The whole source is listed first (1000 keys a page) and planned; then
// the copies run side by side in one task group: a CopyObject per pair, or a Kvy batch copy
// per batch whose pairs the store did not confirm are retried one by one, each with the
// destination the plan gave it (whatever the answer names); a source the answer names outside
// its batch is never copied. Every copy is attempted; the failures are all in the response,
// each with what its answer tells of the destination (a batch request that failed without
// naming its pairs tells nothing), and the handle context ends with the first of them by key
// (its code and message). Copies made stay. Refused before any copy: prefixes without their
// trailing "/", a negative batch size (4120), a batch size in the S3 dialect (which has no
// batch copy), and a listed key that does not lie below the source prefix. Options holding
// the prefix-link header "x-kvy-prefix-link-copy-source-destination-prefix" list the source
// through that link.
class WdcCopyDirInnerCall : public WdcObjectHttpBaseCall {
public:
    static constexpr int32_t kPageSize = 1000;
    static constexpr const char* kLinkCopyHeader = "x-kvy-prefix-link-copy-source-destination-prefix";
    static constexpr const char* kLinkListHeader = "x-kvy-prefix-link-destination-prefix";

    explicit WdcCopyDirInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);

    void setBucket(StringPtr v) { request->setBucket(std::move(v)); }
    void setSrcPath(StringPtr v) { request->setSrcPath(std::move(v)); }
    void setDstPath(StringPtr v) { request->setDstPath(std::move(v)); }
    void setBatchSize(int32_t v) { request->setBatchSize(v); }
    void setListType(int32_t v) { request->setListType(v); }

    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);

    // What a failed copy left at its destination, as far as its answer tells. A refusal (4xx)
    // with no earlier send that may have been stored stored nothing (KeyTaken when an object
    // held the key); a refusal after one (a resend by the retries after a server error or a
    // lost answer, or by the transport after a lost answer) may answer that send's own write (TakenWhenSentAgain when
    // an object holds the key), and a server error or a lost answer tells nothing (Unknown).
    static WdcDirFailure::Outcome copyOutcome(WdcStoreHandleCtx& ctx, const WdcCopyObjectInnerCall& call);

    const std::shared_ptr<WdcCopyDirInnerResponse>& getResponse() const { return response; }

    // Cuts a map into maps of at most `size` entries (size >= 1); `out` is cleared first.
    static void partitionMap(const WdoStringPairMap& source, std::vector<std::shared_ptr<WdoStringPairMap>>& out,
                             size_t size);

private:
    std::shared_ptr<WdcCopyDirInnerRequest> request;
    std::shared_ptr<WdcCopyDirInnerResponse> response;
    std::shared_ptr<WdcObjectHttpOptions> listOptions;
};
