#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"
#include "wfs-client-nextarch/core/http/WfsHttpUtils.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/util/WfsUrl.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/http/WdoHttpClientService.h"

namespace {

const auto kNsHeader = std::make_shared<std::string>("x-kvy-dfs-ns");
const auto kRequesterHeader = std::make_shared<std::string>(WfsConstant::DFS_REQUESTER);
const auto kSourceAddrHeader = std::make_shared<std::string>(WfsConstant::DFS_SOURCE_ADDR);
const auto kRequestTypeHeader = std::make_shared<std::string>(WfsConstant::DFS_REQUEST_TYPE);

}  // namespace

WfsHttpBaseCall::WfsHttpBaseCall(std::shared_ptr<WfsHttpOptions> options)
    : callOptions(options ? std::move(options) : std::make_shared<WfsHttpOptions>()),
      clientService(WdoStoreCore::getInstance().getHttpClientService()) {}

WfsHttpBaseCall::~WfsHttpBaseCall() = default;

void WfsHttpBaseCall::resetRequestTimeout(const std::shared_ptr<WfsStoreHandleCtx>& handle,
                                          const std::shared_ptr<std::string>& requestType) {
    if (!handle) {
        return;
    }
    auto context = handle->getWfsStoreContext();
    if (!context || !context->isConnected() || !requestType) {
        return;
    }
    context->resetTimeout(callOptions, requestType);
    if (auto request = request_.lock()) {
        request->setTimeoutMs(callOptions->getTimeout());
    }
}

void WfsHttpBaseCall::checkRequestPath(const std::shared_ptr<WdoStoreHandleCtx>& handle,
                                       std::shared_ptr<std::string>& path) {
    if (!path || path->empty()) {
        LOG(WARNING) << "path is empty, shouldn't be here.";
        return;
    }
    auto standard = WfsUrl::getStandardPath(handle, path);
    if (handle->isOk() && standard) {
        path = std::move(standard);
    }
}

void WfsHttpBaseCall::initRequestWithOptions(const std::shared_ptr<WfsHttpRequest>& request) {
    if (!request) {
        return;
    }
    request_ = request;
    const auto& o = *callOptions;
    request->setEndpoint(o.getEndpoint());
    request->setSecondLevelDomain(o.isSecondLevelDomain());
    request->setEnableHttps(o.getEnableHttps());
    request->setUserRequestHeaders(o.getRequestHeaders());
    request->setSignerVersion(o.getSignerVersion());
    auto region = o.getRegion();
    request->setRegion(region && !region->empty() ? region : WfsHttpUtils::getRegionFromEndpoint(o.getEndpoint()));
    auto service = o.getService();
    request->setService(service && !service->empty() ? service : std::make_shared<std::string>("kvy"));
    request->setBucket(o.getBucket());
    request->setHeader(kRequesterHeader, o.getKvyUser());
    request->setHeader(kNsHeader, o.getNsName());
    request->setRequestUser(o.getRequestUser());
    request->setHeader(kSourceAddrHeader, o.getClientAddress());
    request->setHeader(kRequestTypeHeader, request->getRequestType());
    auto clientName = request->getClientName();
    if (!clientName || clientName->empty()) {
        request->setClientName(o.getClientName());
    }
    request->setUseNewClientVersion(o.isUseNewClientVersion());
    auto& options = *callOptions;
    const std::string contextKey(WdoOperationOptions::kCallerContext);
    if (options.contains(contextKey)) {
        request->setCallerContext(std::make_shared<std::string>(options.getString(contextKey, "")));
    }
    const std::string signatureKey(WdoOperationOptions::kCallerContextSignature);
    if (options.contains(signatureKey)) {
        request->setCallerContextSignature(std::make_shared<std::string>(options.getString(signatureKey, "")));
    }
}
