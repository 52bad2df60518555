#include "wirax-cloud/core/object/call/WdcInnerCallSteps.h"

#include <rapidxml/rapidxml.hpp>

#include <exception>

#include "coroutine/fluxcoro/SyncAwait.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/object/WdcObjectHttpOptions.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"
#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/WdoStrUtil.h"
#include "wirax-store/core/http/WdoHttpClient.h"
#include "wirax-store/core/http/WdoHttpClientService.h"

namespace {

std::shared_ptr<std::string> stepsStr(std::string text) { return std::make_shared<std::string>(std::move(text)); }

void stepsFailInPlace(std::shared_ptr<WdcStoreHandleCtx>& ctx, int code, std::string message) {
    auto status = ctx->getStatus();
    if (!status) {
        ctx->setError(code, stepsStr(std::move(message)));
        return;
    }
    status->code = code;
    status->message = stepsStr(std::move(message));
}

}  // namespace

std::shared_ptr<WdoHttpClient> WdcInnerCallSteps::httpClient(const std::shared_ptr<WdoHttpClientService>& service,
                                                             std::shared_ptr<WdcStoreHandleCtx>& ctx,
                                                             const std::shared_ptr<WdcObjectHttpOptions>& options) {
    if (!service) {
        stepsFailInPlace(ctx, 1001, "Failed to get WdcObjectClientService, please check your configuration.");
        return nullptr;
    }
    auto client = service->getHttpClient(ctx, options);
    if (!client) LOG(ERROR) << "getHttpClient failed";
    return client;
}

void WdcInnerCallSteps::send(const std::shared_ptr<WdoHttpClient>& client,
                             const std::shared_ptr<WdcObjectHttpRequest>& request,
                             const std::shared_ptr<WdcObjectHttpResponse>& response,
                             std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    fluxcoro::coro::syncAwait(asyncSend(client, request, response, &ctx));
}

fluxcoro::coro::Lazy<void> WdcInnerCallSteps::asyncSend(std::shared_ptr<WdoHttpClient> client,
                                                        std::shared_ptr<WdcObjectHttpRequest> request,
                                                        std::shared_ptr<WdcObjectHttpResponse> response,
                                                        std::shared_ptr<WdcStoreHandleCtx>* ctx) {
    std::string failure;
    try {
        co_await client->asyncSendRequest(request, response);
    } catch (const std::exception& e) {
        failure = std::string("exception while sending the request: ") + e.what();
    } catch (...) {
        failure = "exception while sending the request";
    }
    // A call whose send threw reports it like any failed exchange, so that no exception
    // leaves the object layer.
    if (!failure.empty()) response->setStatus(3005, stepsStr(WdcUtils::escapeControl(failure)));
    (*ctx)->setStatus(response->getStatus());
}

bool WdcInnerCallSteps::parseXmlBody(std::string& body, XmlDocument& document, XmlNode*& root) {
    root = nullptr;
    size_t start = 0;
    if (body.size() >= 3 && static_cast<unsigned char>(body[0]) == 0xEF &&
        static_cast<unsigned char>(body[1]) == 0xBB && static_cast<unsigned char>(body[2]) == 0xBF) {
        start = 3;
    }
    while (start < body.size() && (body[start] == ' ' || body[start] == '\t' || body[start] == '\r' ||
                                   body[start] == '\n')) {
        ++start;
    }
    if (start == body.size()) return true;
    if (body[start] != '<') {
        LOG(INFO) << "parseXml cannot parse list result";
        return false;
    }
    try {
        document.parse<0>(body.data() + start);
    } catch (const rapidxml::parse_error&) {
        LOG(INFO) << "parseXml cannot parse list result";
        return false;
    }
    root = document.first_node();
    return true;
}

void WdcInnerCallSteps::failUnreadableAnswer(std::shared_ptr<WdcStoreHandleCtx>& ctx, const std::string& what) {
    stepsFailInPlace(ctx, 3005, "cannot parse " + what + " result");
}

void WdcInnerCallSteps::handleQosDelay(const std::shared_ptr<WdcObjectHttpResponse>& response,
                                       const StringPtr& bucket, const std::string& what) {
    auto header = response->getQosDelayTime();
    if (!header || header->empty()) return;
    int64_t delay = 0;
    // A delay that is no number is recorded as none rather than as whatever was left over.
    if (!WdoStrUtil::stoll(header, delay)) delay = 0;
    auto metrics = WdoStoreCore::getInstance().getMetricsService();
    const int level = metrics->getMetricsLevel();
    if (level > 0) metrics->addCounter(WDO_METRICS_STATIC, "wiraxsdk_qos_delay_latency", {}, delay);
    if (level > 1) {
        const std::vector<std::string> labels{bucket ? *bucket : std::string()};
        metrics->addCounter(WDO_METRICS_DYNAMIC, "wiraxsdk_bucket_qos_delay_count", labels, 1);
        metrics->updateSummary(WDO_METRICS_DYNAMIC, "wiraxsdk_bucket_qos_delay_latency", labels,
                               static_cast<double>(delay));
    }
    LOG(WARNING) << requestIdPrefix(response) << what << ", qosDelayTime: " << text(header);
}

std::string WdcInnerCallSteps::text(const StringPtr& value) {
    return value ? WdcUtils::escapeControl(*value) : std::string("<null>");
}

std::string WdcInnerCallSteps::requestIdPrefix(const std::shared_ptr<WdcObjectHttpResponse>& response) {
    return "[ RequestId : " + text(response->getRequestId()) + " ] ";
}
