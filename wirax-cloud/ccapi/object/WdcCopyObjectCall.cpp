#include "wirax-cloud/ccapi/object/WdcCopyObjectCall.h"

#include "wirax-cloud/ccapi/object/WdcObjectCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/WdcConditionalWrite.h"
#include "wirax-cloud/core/object/WdcObjectIdentity.h"
#include "wirax-cloud/core/object/call/WdcCopyObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcHeadObjectInnerCall.h"
#include "wirax-cloud/core/object/response/WdcCopyObjectInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcHeadObjectInnerResponse.h"
#include "wirax-store/core/WdoCopyObjectResult.h"

namespace {

std::shared_ptr<WdcHeadObjectInnerResponse> headOf(const std::shared_ptr<WdcObjectHttpOptions>& options,
                                                   const WdoStringPtr& bucket, const WdoStringPtr& key,
                                                   std::string& failure) {
    WdcHeadObjectInnerCall head(options);
    head.setBucket(bucket);
    head.setObject(key);
    auto ctx = std::make_shared<WdcStoreHandleCtx>();
    head.execute(ctx);
    if (ctx->isOk() && head.getResponse()) return head.getResponse();
    const auto message = ctx->getErrMsg();
    failure = message ? *message : std::string("<null>");
    return nullptr;
}

// After a forbid-overwrite copy whose failure leaves open whether an earlier send stored it:
// the object at its key, compared by the identity rule with its source as it was read before
// the copy went out (another writer may have replaced it since), is this copy's when
// shown to be the same (the copy is one request and stores no parts, so it is stored whole),
// and the copy then succeeds with that object; another object leaves the failure as it came;
// an object not shown either way, or a key that cannot be read, leaves a refusal as an
// unknown outcome.
std::shared_ptr<WdoCopyObjectResult> settleFromKey(WdcStoreHandleCtx& ctx,
                                                   const std::shared_ptr<WdcObjectHttpOptions>& options,
                                                   const WdoCopyObjectOptions& copy, bool storedBefore,
                                                   const std::shared_ptr<WdcHeadObjectInnerResponse>& source,
                                                   const std::string& sourceFailure) {
    const std::string what = "CopyObject " + (copy.srcKey ? *copy.srcKey : std::string("<null>")) + " to " +
                             (copy.key ? *copy.key : std::string("<null>"));
    std::string failure;
    if (!source) {
        wdcLeaveUnsettled(ctx, storedBefore, what, "its source could not be read: " + sourceFailure);
        return nullptr;
    }
    const auto target = headOf(options, copy.bucket, copy.key, failure);
    if (!target) {
        wdcLeaveUnsettled(ctx, storedBefore, what, "the object its key holds could not be read: " + failure);
        return nullptr;
    }
    auto expected = wdcPrintOfHead(*source);
    expected.storedWhole = true;
    switch (wdcCompareObjects(expected, wdcPrintOfHead(*target))) {
        case WdcObjectIdentity::Other:
            return nullptr;
        case WdcObjectIdentity::NotShown:
            wdcLeaveUnsettled(ctx, storedBefore, what, "its key holds an object not shown to be this copy");
            return nullptr;
        case WdcObjectIdentity::Same:
            break;
    }
    ctx.clear();
    auto copied = std::make_shared<WdoCopyObjectResult>();
    copied->size = target->getSize();
    copied->lastModified = target->getLastModifyTime();
    copied->etag = target->getEtag();
    copied->versionId = target->getVersionId();
    copied->checksumCrc32 = target->getChecksumCrc32();
    copied->checksumCrc64 = target->getChecksumCrc64();
    return copied;
}

}  // namespace

void WdcCopyObjectCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto prepared = WdcObjectCallFrame::prepare(ctx, options, false);
    if (!prepared) {
        result.reset();
        return;
    }
    WdcCopyObjectInnerCall inner(prepared.options);
    inner.setSrcBucket(options->srcBucket);
    inner.setDstBucket(options->bucket);
    inner.setSrcObject(options->srcKey);
    inner.setDstObject(options->key);
    inner.setForbidOverwrite(options->forbidOverwrite);
    inner.setTaggingDirective(options->taggingDirective);
    inner.setChecksum(options->checksum);
    inner.setStorageClass(options->storageClass);
    inner.setMetaInfo(options->metaInfo);
    // What the source is as the copy goes out: should its outcome turn out unclear, the object
    // at the key is compared with this.
    std::string sourceFailure;
    std::shared_ptr<WdcHeadObjectInnerResponse> source;
    if (options->forbidOverwrite) source = headOf(prepared.options, options->srcBucket, options->srcKey, sourceFailure);
    inner.execute(prepared.ctx);
    if (!prepared.ctx->isOk() && options->forbidOverwrite &&
        wdcConditionalWriteNeedsReading(*prepared.ctx, inner.mayHaveStoredBefore())) {
        result = settleFromKey(*prepared.ctx, prepared.options, *options, inner.mayHaveStoredBefore(), source,
                               sourceFailure);
        return;
    }
    auto response = inner.getResponse();
    if (!prepared.ctx->isOk() || !response) {
        result.reset();
        return;
    }
    auto copied = std::make_shared<WdoCopyObjectResult>();
    copied->size = response->getSize();
    copied->lastModified = response->getLastModified();
    copied->etag = response->getEtag();
    copied->versionId = response->getVersionId();
    copied->checksumCrc32 = response->getChecksumCrc32();
    copied->checksumCrc64 = response->getChecksumCrc64();
    result = std::move(copied);
}
