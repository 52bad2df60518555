#include "wirax-cloud/core/meta/call/WdcCopyDirInnerCall.h"

#include <string>
#include <utility>
#include <vector>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/meta/call/WdcListDirInnerCall.h"
#include "wirax-cloud/core/object/call/WdcCopyObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcKvyBatchCopyCall.h"
#include "wirax-cloud/core/object/response/WdcKvyBatchCopyResponse.h"
#include "wirax-store/core/WdoBatchCopySummary.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoStatus.h"

namespace {

bool dirPrefixOrRoot(const std::shared_ptr<std::string>& path) { return !path || path->empty() || path->back() == '/'; }

void refuseCopyDir(std::shared_ptr<WdcStoreHandleCtx>& ctx, int code, std::string message) {
    ctx->setObjectStatus(std::make_shared<WdcObjectStatus>(code, std::make_shared<std::string>(std::move(message))));
}

}  // namespace

WdcCopyDirInnerCall::WdcCopyDirInnerCall(std::shared_ptr<WdcObjectHttpOptions> options)
    : WdcObjectHttpBaseCall(std::move(options)), response(std::make_shared<WdcCopyDirInnerResponse>()) {}

WdcCopyDirInnerCall::~WdcCopyDirInnerCall() = default;

void WdcCopyDirInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    if (!getHttpClientService()) {
        ctx->setError(WdoCode::InvalidParameter,
                      "Failed to get WdcObjectClientService, please check your configuration.");
        return;
    }
    if (!dirPrefixOrRoot(srcPath)) return refuseCopyDir(ctx, -1, "src should endswith /");
    if (!dirPrefixOrRoot(dstPath)) return refuseCopyDir(ctx, -1, "dst should endswith /");
    if (batchSize < 0) return refuseCopyDir(ctx, WdoCode::InvalidArgument, "batch size must not be negative");
    // A batch copy is a Kvy request: an S3 store is never sent one.
    if (batchSize > 0 && options->getObjectType() != WDC_OBJECT_TYPE_KVY) {
        return refuseCopyDir(ctx, WdoCode::NotSupported, "batch copy is supported by the kvy dialect only");
    }
    const std::string src = srcPath ? *srcPath : std::string();
    const std::string dst = dstPath ? *dstPath : std::string();

    WdcListDirInnerCall listing(options);
    listing.setBucket(bucket);
    listing.setPath(std::make_shared<std::string>(src));
    listing.setMaxKeys(kPageSize);
    listing.setListType(listType);
    listing.execute(ctx);
    if (!ctx->isOk()) return;

    auto& planned = *response->getCopyResultList();
    std::vector<std::pair<StringPtr, StringPtr>> order;
    for (const auto& entry : *listing.getResponse()->getObjectList()) {
        const auto key = entry ? entry->getKey() : nullptr;
        // The store named a key outside what was listed: nothing sensible to copy it to.
        if (!key || !key->starts_with(src)) {
            return refuseCopyDir(ctx, WdoCode::InvalidArgument,
                                 "listed key " + (key ? *key : std::string("<null>")) + " is not under " + src);
        }
        auto target = std::make_shared<std::string>(dst + key->substr(src.size()));
        if (planned.emplace(key, target).second) order.emplace_back(key, target);
    }
    if (batchSize == 0) {
        for (const auto& [from, to] : order) {
            if (!copyOne(ctx, from, to)) return;
        }
        return;
    }
    for (size_t start = 0; start < order.size(); start += static_cast<size_t>(batchSize)) {
        auto pairs = std::make_shared<WdoStringPairMap>();
        for (size_t i = start; i < order.size() && i < start + static_cast<size_t>(batchSize); ++i) {
            pairs->emplace(order[i].first, order[i].second);
        }
        if (!copyBatch(ctx, pairs)) return;
    }
}

bool WdcCopyDirInnerCall::copyOne(std::shared_ptr<WdcStoreHandleCtx>& ctx, const StringPtr& src, const StringPtr& dst) {
    WdcCopyObjectInnerCall copy(options);
    copy.setSrcBucket(bucket);
    copy.setDstBucket(bucket);
    copy.setSrcObject(src);
    copy.setDstObject(dst);
    // The destination was checked to be free: nothing another writer put there is replaced.
    copy.setForbidOverwrite(true);
    copy.execute(ctx);
    return ctx->isOk();
}

bool WdcCopyDirInnerCall::copyBatch(std::shared_ptr<WdcStoreHandleCtx>& ctx,
                                    const std::shared_ptr<WdoStringPairMap>& pairs) {
    WdcKvyBatchCopyCall copy(options);
    copy.setBucket(bucket);
    copy.setBatchCopyObjects(pairs);
    copy.execute(ctx);
    if (ctx->isOk()) return true;
    // A failed exchange or an answer that cannot be read stays the outcome; only an answer
    // that names the pairs it could not copy (3005) is mended.
    const auto& failed = copy.getResponse()->getCopyFailedResult();
    if (ctx->getStatus()->code != 3005 || !failed || failed->empty()) return false;
    std::vector<std::pair<StringPtr, StringPtr>> retries;
    for (const auto& entry : *failed) {
        const auto source = entry ? entry->sourceKey : nullptr;
        // Only this batch's own pairs are copied again, each to the destination this call
        // planned for its source: the answer's target is never trusted.
        const auto found = source ? pairs->find(source) : pairs->end();
        if (found == pairs->end()) {
            refuseCopyDir(ctx, WdoCode::InvalidArgument,
                          "batch copy answer names source " + (source ? *source : std::string("<null>")) +
                              " that was not in the batch");
            return false;
        }
        retries.emplace_back(found->first, found->second);
    }
    ctx->clear();
    for (const auto& [from, to] : retries) {
        if (!copyOne(ctx, from, to)) return false;
    }
    return true;
}
