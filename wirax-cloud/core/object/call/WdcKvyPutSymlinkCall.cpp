/*
 * Stores a symbolic link at a key and settles the case where a write that forbids overwriting is
 * refused although an earlier send of the same call may have stored the link. execute runs the
 * exchange and rewords a 409; if the refusal leaves doubt, settleFromKey reads the key with a
 * WdcKvyGetSymlinkCall and turns the failure into success when the link found has this call's
 * target. The setters have to be called before execute.
 */
#include "wirax-cloud/core/object/call/WdcKvyPutSymlinkCall.h"

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/WdcConditionalWrite.h"
#include "wirax-cloud/core/object/WdcObjectIdentity.h"
#include "wirax-cloud/core/object/call/WdcKvyGetSymlinkCall.h"
#include "wirax-cloud/core/object/request/WdcKvyPutSymlinkRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyGetSymlinkResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyPutSymlinkResponse.h"

WdcKvyPutSymlinkCall::WdcKvyPutSymlinkCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)),
      request(std::make_shared<WdcKvyPutSymlinkRequest>("PUT")),
      response(std::make_shared<WdcKvyPutSymlinkResponse>()) {
    request->setOperation(WDC_OP_PUT_SYMLINK);
    initRequestWithOptions(request);
}

WdcKvyPutSymlinkCall::~WdcKvyPutSymlinkCall() {
    response.reset();
    request.reset();
}

void WdcKvyPutSymlinkCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }
void WdcKvyPutSymlinkCall::setObject(StringPtr key) { request->setObject(std::move(key)); }
void WdcKvyPutSymlinkCall::setTarget(StringPtr target) { request->setTarget(std::move(target)); }
void WdcKvyPutSymlinkCall::setStorageClass(StringPtr storageClass) {
    request->setStorageClass(std::move(storageClass));
}
void WdcKvyPutSymlinkCall::setMetaInfo(std::shared_ptr<WdoFileMetaInfo> metaInfo) {
    request->setMetaInfo(std::move(metaInfo));
}
void WdcKvyPutSymlinkCall::setForbidOverwrite(bool forbidOverwrite) { request->setForbidOverwrite(forbidOverwrite); }

// Asked of the request afresh on each call, so the answer follows the request's state at that
// moment; execute and settleFromKey both ask after the exchange.
bool WdcKvyPutSymlinkCall::mayHaveStoredBefore() const { return wdcMayHaveStoredBefore(*request); }

void WdcKvyPutSymlinkCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    const auto object = shown(request->getObject());
    const auto bucket = shown(request->getBucket());
    const auto target = shown(request->getTarget());
    const Exchange exchange{
        .what =
            [&] { return "KvyPutSymlink object " + object + " from bucket " + bucket + " to target object " + target; },
        .start = [&] { return "KvyPutSymlink " + object + " to bucket " + bucket; },
        .prepare = preparing(request),
        .failed =
            [&] {
                auto status = response->getStatus();
                if (status->code != 6409) return;
                const std::string old = status->message ? *status->message : std::string();
                // A 409 that the context shows to be a refusal over a present key becomes 4111;
                // another 409 stays 6409. Both get the prefix below.
                if (wdcRefusedAsPresent(*ctx)) status->code = 4111;
                status->message = std::make_shared<std::string>("Original ErrorCode is 409. " + old);
            },
    };
    CommonTimer timer;
    if (!runExchange(ctx, request, response, exchange, timer)) {
        // Without the overwrite ban the failure is returned as it stands, with no extra read. With
        // it, the key is read only if the context and the chance of an earlier store call for it.
        if (request->isForbidOverwrite() && wdcConditionalWriteNeedsReading(*ctx, mayHaveStoredBefore())) {
            settleFromKey(ctx, exchange.what());
        }
        return;
    }
    response->parseXml(response->getHeaders());
    logSuccess(response, exchange, timer);
}

// Leaves the failure in place unless the key proves to hold this call's link.
void WdcKvyPutSymlinkCall::settleFromKey(std::shared_ptr<WdcStoreHandleCtx>& ctx, const std::string& what) {
    WdcKvyGetSymlinkCall get(options);
    get.setBucket(request->getBucket());
    get.setObject(request->getObject());
    // The read gets a context of its own, so its status cannot replace the write's before the
    // outcome is known.
    auto getCtx = std::make_shared<WdcStoreHandleCtx>();
    get.execute(getCtx);
    const auto found = getCtx->getObjectStatus();
    // Nothing at the key, or an object that is no link: not this call's, and the failure stands.
    if (getCtx->getStatus()->code == WdoCode::FileNotFound ||
        (found && found->errorCode && *found->errorCode == "NotSymlink")) {
        return;
    }
    const auto answer = get.getResponse();
    // The read itself failed, which proves nothing about the key, so the reason is handed to
    // wdcLeaveUnsettled instead of being taken as a plain refusal.
    if (!getCtx->isOk() || !answer) {
        const auto message = getCtx->getErrMsg();
        wdcLeaveUnsettled(*ctx, mayHaveStoredBefore(), what,
                          "the link its key holds could not be read: " + (message ? *message : std::string("<null>")));
        return;
    }
    const auto& target = answer->getTarget();
    const auto& ours = request->getTarget();
    // A missing target on either side counts as no match. If this call wanted a/b and the key
    // links to a/c, the link is another's and the refusal stands.
    if (!target || !ours || *target != *ours) return;
    // An earlier send stored this link: the call took place.
    response->setStatus(0, std::make_shared<std::string>());
    if (answer->getEtag()) response->setHeader(std::string("ETag"), answer->getEtag());
    if (answer->getVersionId()) response->setHeader(std::string("x-kvy-version-id"), answer->getVersionId());
    response->parseXml(response->getHeaders());
    // The context is given the new status last, replacing the refusal the caller would otherwise
    // see.
    ctx->setStatus(response->getStatus());
    LOG(INFO) << what << ": the key holds this call's link, stored by an earlier send";
}
