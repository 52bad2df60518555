#include "wirax-store/core/auth/WdoAuthStsCall.h"

#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/auth/WdoAuthStsHttpClient.h"

WdoAuthStsCall::WdoAuthStsCall(std::shared_ptr<WdoAuthStsHttpOptions> options)
    : stsOptions(options ? std::move(options) : std::make_shared<WdoAuthStsHttpOptions>()),
      clientService(WdoStoreCore::getInstance().getHttpClientService()) {}

void WdoAuthStsCall::checkRequestEndpoint(std::shared_ptr<std::string>& endpoint) {
    if (!endpoint || endpoint->empty()) {
        endpoint = stsOptions->getEndpoint();
    }
}
