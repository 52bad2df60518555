#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-cloud/core/meta/call/WdcCopyDirInnerResponse.h"
#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcStoreHandleCtx;

// Copies every object under a source prefix to the same relative key under a destination
// prefix of the same bucket: the source is listed flat, 1000 keys a page; each listed key
// is entered with its destination into the response, then copied (one CopyObject each that
// never overwrites, or Kvy batch copies of batchSize pairs). Both prefixes end with "/" or
// are empty (the bucket root): otherwise -1 "src should endswith /" or "dst should
// endswith /". A listed key outside the source prefix is refused, never copied to a
// made-up destination; a batch copy in the S3 dialect is refused before anything is sent.
// Pairs a batch copy answer names as failed are copied again one by one, to the destination
// planned for their source; an answer naming a source outside the batch is refused. The
// first failure stays on the context. One execution.
class WdcCopyDirInnerCall : public WdcObjectHttpBaseCall {
public:
    static constexpr int32_t kPageSize = 1000;

    explicit WdcCopyDirInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcCopyDirInnerCall() override;

    void setBucket(StringPtr v) { bucket = std::move(v); }
    void setSrcPath(StringPtr v) { srcPath = std::move(v); }
    void setDstPath(StringPtr v) { dstPath = std::move(v); }
    void setBatchSize(int32_t v) { batchSize = v; }
    void setListType(int32_t v) { listType = v; }

    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    const std::shared_ptr<WdcCopyDirInnerResponse>& getResponse() const { return response; }

private:
    bool copyOne(std::shared_ptr<WdcStoreHandleCtx>& ctx, const StringPtr& src, const StringPtr& dst);
    bool copyBatch(std::shared_ptr<WdcStoreHandleCtx>& ctx, const std::shared_ptr<WdoStringPairMap>& pairs);

    StringPtr bucket = std::make_shared<std::string>();
    StringPtr srcPath = std::make_shared<std::string>();
    StringPtr dstPath = std::make_shared<std::string>();
    int32_t batchSize = 0;
    int32_t listType = 1;
    std::shared_ptr<WdcCopyDirInnerResponse> response;
};
