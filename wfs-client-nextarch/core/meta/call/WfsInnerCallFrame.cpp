#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"
#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/http/WdoHttpClient.h"
#include "wirax-store/core/http/WdoHttpClientService.h"

const std::string& WfsInnerCallFrame::shown(const std::shared_ptr<std::string>& text) {
    static const std::string kNull = kWcomNullText;
    return text ? *text : kNull;
}

namespace {

// A header of the service's answer in a log line: it may echo the request, credentials
// included.
std::string shownHeader(const std::shared_ptr<std::string>& text) {
    return text ? WcomSecretMask::maskAnswer(*text) : std::string(kWcomNullText);
}

}  // namespace

bool WfsInnerCallFrame::checkPath(WfsHttpBaseCall& call, const std::shared_ptr<WfsStoreHandleCtx>& ctx,
                                  std::shared_ptr<std::string>& path, const char* warning) {
    // Nothing is sent without a target: the service would take a missing path as its own
    // choice of one.
    if (!path || path->empty()) {
        LOG(WARNING) << "path is empty, shouldn't be here.";
        ctx->setWfsStatus(std::make_shared<WfsStatus>(WfsCode::InvalidArgument, "Empty path"));
        return false;
    }
    call.checkRequestPath(ctx, path);
    if (!ctx->isOk()) {
        LOG(WARNING) << warning;
        return false;
    }
    return true;
}

void WfsInnerCallFrame::run(WfsHttpBaseCall& call, const std::shared_ptr<WfsStoreHandleCtx>& ctx,
                            const std::shared_ptr<WfsHttpRequest>& request,
                            const std::shared_ptr<WfsHttpResponse>& response, const Lines& given,
                            std::shared_ptr<std::string>* path, const std::function<void()>& prepare) {
    if (!ctx) return;
    if (!call.getClientService()) {
        ctx->setWfsStatus(std::make_shared<WfsStatus>(
            WfsCode::Corruption, "Failed to get WfsClientService, please check your configuration.", ""));
        return;
    }
    call.resetRequestTimeout(ctx, request->getRequestType());
    auto client = call.getClientService()->getHttpClient(ctx, call.getCallOptions());
    if (!client || !ctx->isOk()) {
        if (given.logNoClient) LOG(ERROR) << "getHttpClient failed";
        if (ctx->isOk()) {
            // An unregistered client kind gives no client and no error: the call must still
            // fail, never end as a success that sent nothing.
            ctx->setWfsStatus(std::make_shared<WfsStatus>(
                WfsCode::Corruption, "Failed to get WfsHttpClient, please check your configuration.", ""));
        }
        return;
    }
    auto bucket = request->getBucket();
    if (path != nullptr && !checkPath(call, ctx, *path, "Failed to checkPath")) {
        return;
    }
    Lines lines = given;
    if (lines.check && !lines.check(lines)) {
        return;
    }
    auto subject = [&]() {
        std::string text = path != nullptr ? shown(*path) : std::string();
        return text + lines.suffix + " from bucket " + shown(bucket);
    };
    if (VLOG_IS_ON(3)) LOG(INFO) << lines.before << subject();
    CommonTimer timer;
    prepare();
    if (lines.checkAfterPrepare && !ctx->isOk()) {
        LOG(WARNING) << "Failed to prepare request";
        return;
    }
    if (!request->getBodyStatus()->ok()) {
        // A body missing a parameter would ask the service for something else than the caller did.
        ctx->setWfsStatus(request->getBodyStatus());
        return;
    }
    // An exception out of the send comes back as the response's failed status.
    client->sendRequest(request, response);
    ctx->setStatus(response->getStatus());
    auto requestId = response->getRequestId();
    if (response->isOk()) {
        response->parseResponse();
        ctx->setStatus(response->getStatus());
        if (ctx->isOk()) {
            if (VLOG_IS_ON(3)) {
                LOG(INFO) << "[ RequestId : " << shownHeader(requestId) << " ] " << lines.success << subject()
                          << " dur " << timer.elapsed2() << " kvyServerElapsed "
                          << shownHeader(response->getServerTime());
            }
        } else if (!lines.parseWarning.empty()) {
            LOG(WARNING) << lines.parseWarning;
        } else {
            LOG(WARNING) << "execute failed to parse response, err=" << response->getStatus()->toString();
        }
        return;
    }
    if (VLOG_IS_ON(3)) {
        auto status = ctx->getStatus();
        LOG(INFO) << "[ RequestId : " << shownHeader(requestId) << " ] " << lines.failure << subject()
                  << ", errorCode: " << (status ? status->code : 0)
                  << ", errorMessage: " << (status ? status->toString() : std::string("null"));
    }
}
