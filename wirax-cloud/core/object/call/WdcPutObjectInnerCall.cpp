/*
 * Writes one object with a PUT whose dialect, S3 or Kvy, is fixed at construction. The setters
 * fill the request; lazyExecute sends it, then checks, parses, logs and meters the answer, and
 * execute blocks on that coroutine. When a put that forbids overwriting fails with its outcome in
 * doubt, settleFromKey heads the key and compares what lies there with the body. Request and
 * response are shared by these steps, so set everything before executing and keep the body
 * readable until the coroutine ends.
 */
#include "wirax-cloud/core/object/call/WdcPutObjectInnerCall.h"

#include <fcntl.h>

#include "coroutine/coro_io/sync_call.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomFileUtil.h"
#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/WdcConditionalWrite.h"
#include "wirax-cloud/core/object/WdcObjectIdentity.h"
#include "wirax-cloud/core/object/call/WdcHeadObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcInnerCallSteps.h"
#include "wirax-cloud/core/object/request/WdcKvyPutObjectRequest.h"
#include "wirax-cloud/core/object/request/WdcS3PutObjectRequest.h"
#include "wirax-cloud/core/object/response/WdcHeadObjectInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyPutObjectResponse.h"
#include "wirax-cloud/core/object/response/WdcS3PutObjectResponse.h"

WdcPutObjectInnerCall::WdcPutObjectInnerCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)) {
    // The argument was handed to the base by move, so the dialect is read from the options the
    // base keeps. Request and response are picked together because each dialect's answer has its
    // own parser.
    if (options->getObjectType() == WDC_OBJECT_TYPE_S3) {
        request = std::make_shared<WdcS3PutObjectRequest>("PUT");
        response = std::make_shared<WdcS3PutObjectResponse>();
    } else {
        request = std::make_shared<WdcKvyPutObjectRequest>("PUT");
        response = std::make_shared<WdcKvyPutObjectResponse>();
    }
    request->setOperation(WDC_OP_PUT_OBJECT);
    initRequestWithOptions(request);
}

WdcPutObjectInnerCall::~WdcPutObjectInnerCall() {
    response.reset();
    request.reset();
}

void WdcPutObjectInnerCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }
void WdcPutObjectInnerCall::setObject(StringPtr key) { request->setObject(std::move(key)); }
void WdcPutObjectInnerCall::setBody(StringPtr body) { request->setBody(std::move(body)); }
// Takes no ownership, unlike the string overload: data must stay alive and unchanged until the
// coroutine ends, which includes the comparison in settleFromKey.
void WdcPutObjectInnerCall::setBody(const char* data, size_t length) {
    request->setBodyView(std::string_view(data, length));
}
void WdcPutObjectInnerCall::setBodyView(std::string_view view) { request->setBodyView(view); }
// The same range may be read a second time by settleFromKey, so the file must keep its content
// until the call ends, not just until the send does.
void WdcPutObjectInnerCall::setBodyWithLocalFile(StringPtr path, int64_t length, size_t offset) {
    request->setBodyWithLocalFile(std::move(path), length, offset);
}
void WdcPutObjectInnerCall::setChecksum(StringPtr checksum) { request->setChecksum(std::move(checksum)); }
void WdcPutObjectInnerCall::setStorageClass(StringPtr storageClass) {
    request->setStorageClass(std::move(storageClass));
}
void WdcPutObjectInnerCall::setMetaInfo(std::shared_ptr<WdoFileMetaInfo> metaInfo) {
    if (metaInfo) request->setMetaInfo(std::move(metaInfo));
}
void WdcPutObjectInnerCall::setForbidOverwrite(bool forbidOverwrite) { request->setForbidOverwrite(forbidOverwrite); }

void WdcPutObjectInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) { coro_io::sync_call(lazyExecute(ctx)); }

bool WdcPutObjectInnerCall::mayHaveStoredBefore() const { return wdcMayHaveStoredBefore(*request); }

fluxcoro::coro::Lazy<void> WdcPutObjectInnerCall::lazyExecute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    const auto bucket = request->getBucket();
    const int64_t size = request->isBodyWithLocalFile() ? request->getBodySizeWithLocalFile()
                                                        : static_cast<int64_t>(request->getBodyBytes().size());
    const auto what =
        "PutObject " + shown(request->getObject()) + " to bucket " + shown(bucket) + " with " + std::to_string(size);
    // The lambdas hold references to locals. That works because the locals live in the coroutine's
    // frame and so survive each suspension of the awaited exchange.
    const Exchange exchange{
        .what = [&] { return what; },
        .start =
            [&] {
                return what + "(storageClass " + shown(request->getStorageClass()) + " checksum " +
                       shown(request->getChecksum()) + ") isSLD" + (options->isSecondLevelDomain() ? "1" : "0");
            },
        .prepare = preparing(request),
        // A 404 answer ends as a missing file.
        .failed =
            [&] {
                // Changes the code inside the status that ctx already holds, so the caller sees
                // 3001; other codes pass unchanged.
                if (ctx->getStatus()->code == 6404) ctx->getStatus()->code = 3001;
            },
        .blankServerTime = true,
    };
    CommonTimer timer;
    if (!co_await lazyRunExchange(ctx, request, response, exchange, timer)) {
        // A first send may store the body and lose its answer; the resend then finds the key taken
        // and is refused, although the put took place. Only a put that forbids overwriting can be
        // refused by its own object in this way, so other failures return as they are.
        if (request->isForbidOverwrite() && wdcConditionalWriteNeedsReading(*ctx, mayHaveStoredBefore())) {
            co_await settleFromKey(ctx, what);
        }
        // Returns even when the put was settled as a success, since the steps below read the
        // answer of the exchange that failed.
        co_return;
    }
    WdcInnerCallSteps::handleQosDelay(response, bucket, "Qos to " + what);
    // A rejected body ends the call before parsing and metrics, so such a put is not recorded as
    // an upload.
    if (!response->checkBody()) {
        logFailure(response, exchange);
        co_return;
    }
    response->parseXml(response->getHeaders());
    logSuccess(response, exchange, timer);
    // The timer is read here, after the QoS step and the parsing, so the recorded latency covers
    // more than the exchange.
    WdcInnerCallSteps::recordUploadMetrics(kPutObjectMetrics, bucket, size, timer.elapsedMilli());
}

fluxcoro::coro::Lazy<void> WdcPutObjectInnerCall::settleFromKey(std::shared_ptr<WdcStoreHandleCtx>& ctx,
                                                                const std::string& what) {
    std::string bytes;
    std::string_view body = request->getBodyBytes();
    if (request->isBodyWithLocalFile()) {
        const auto& path = *request->getBodyWithLocalFile();
        bytes.resize(static_cast<size_t>(request->getBodySizeWithLocalFile()));
        // A failed open gives -1, which differs from any expected size, even 0 for an empty range.
        // A short read fails too: 7 bytes got of 10 would compare a body that was never sent.
        const int fd = WcomFileUtil::openRegularFile(path.c_str(), O_RDONLY);
        const ssize_t got =
            fd < 0 ? -1
                   : WcomFileUtil::readFile(fd, bytes.data(), static_cast<int64_t>(request->getOffsetWithLocalFile()),
                                            bytes.size());
        if (fd >= 0) WcomFileUtil::closeFile(fd);
        if (got != static_cast<ssize_t>(bytes.size())) {
            wdcLeaveUnsettled(*ctx, mayHaveStoredBefore(), what, "the body sent could not be read again from " + path);
            co_return;
        }
        // The view points into bytes, which must not be resized before the comparison below.
        body = bytes;
    }
    WdcHeadObjectInnerCall head(options);
    head.setBucket(request->getBucket());
    head.setObject(request->getObject());
    // The head gets a context of its own, so that its outcome does not replace the put's failure
    // in ctx. That failure has to survive on the paths that leave it standing.
    auto headCtx = std::make_shared<WdcStoreHandleCtx>();
    co_await head.lazyExecute(headCtx);
    // Nothing at the key: no send stored anything, and the failure stands.
    if (headCtx->getStatus()->code == WdoCode::FileNotFound) co_return;
    // A missing key was dealt with first because it is a failed status as well and would otherwise
    // be taken here for an unreadable key.
    const auto answer = head.getResponse();
    if (!headCtx->isOk() || !answer) {
        const auto message = headCtx->getErrMsg();
        wdcLeaveUnsettled(
            *ctx, mayHaveStoredBefore(), what,
            "the object its key holds could not be read: " + (message ? *message : std::string("<null>")));
        co_return;
    }
    switch (wdcCompareObjects(wdcPrintOfBytes(body), wdcPrintOfHead(*answer))) {
        case WdcObjectIdentity::Other:
            co_return;
        case WdcObjectIdentity::NotShown:
            wdcLeaveUnsettled(*ctx, mayHaveStoredBefore(), what, "its key holds an object not shown to be this put's");
            co_return;
        case WdcObjectIdentity::Same:
            break;
    }
    // An earlier send stored this body: the put took place.
    response->setStatus(0, std::make_shared<std::string>());
    // The failed exchange brought no values for the stored object, so the caller gets those the
    // head read, through getResponse.
    response->setEtag(answer->getEtag());
    response->setVersionId(answer->getVersionId());
    response->setChecksumCrc64(answer->getChecksumCrc64());
    // Replaces the failure last, once the response is complete.
    ctx->setStatus(response->getStatus());
    LOG(INFO) << what << ": the key holds this put's object, stored by an earlier send";
}
