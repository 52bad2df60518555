#include "wirax-cloud/core/object/call/WdcKvyPutSymlinkCall.h"

#include "wirax-base/core/CommonTimer.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/request/WdcKvyPutSymlinkRequest.h"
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
                if (old.find("FileAlreadyExists") != std::string::npos) status->code = 4111;
                status->message = std::make_shared<std::string>("Original ErrorCode is 409. " + old);
            },
    };
    CommonTimer timer;
    if (!runExchange(ctx, request, response, exchange, timer)) return;
    response->parseXml(response->getHeaders());
    logSuccess(response, exchange, timer);
}
