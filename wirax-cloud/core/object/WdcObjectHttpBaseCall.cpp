#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcObjectHttpClient.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-cloud/core/object/WdcS3Utils.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/http/WdoHttpClientService.h"

WdcObjectHttpBaseCall::WdcObjectHttpBaseCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : options(opts ? std::move(opts) : std::make_shared<WdcObjectHttpOptions>()) {
    // The object client's kind must be known before the first request finds it by name.
    WdcBuiltinKinds::registerAll();
    httpClientService = WdoStoreCore::getInstance().getHttpClientService();
}

void WdcObjectHttpBaseCall::initRequestWithOptions(const std::shared_ptr<WdcObjectHttpRequest>& request) {
    request->setEndpoint(options->getEndpoint());
    request->setSecondLevelDomain(options->isSecondLevelDomain());
    request->setEnableHttps(options->getEnableHttps());
    request->setEnableMd5(options->getEnableMd5());
    request->setUserRequestHeaders(options->getRequestHeaders());
    request->setSignerVersion(options->getSignerVersion());
    auto region = options->getRegion();
    if (!region || region->empty()) {
        region = options->getObjectType() == WDC_OBJECT_TYPE_S3
                     ? WdcS3Utils::getRegionFromEndpoint(options->getEndpoint())
                     : WdcKvyUtils::getRegionFromEndpoint(options->getEndpoint());
    }
    request->setRegion(region);
    auto signedEndpoint = options->getS3SldSignedEndpoint();
    if (signedEndpoint && !signedEndpoint->empty()) request->setS3SldSignedEndpoint(signedEndpoint);
}

void WdcObjectHttpBaseCall::checkRequestEndpoint(StringPtr& endpoint) {
    if (!endpoint || endpoint->empty()) endpoint = options->getEndpoint();
}
