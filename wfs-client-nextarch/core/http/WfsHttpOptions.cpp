#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"

#include "wirax-store/core/auth/WdoAuthCredentialsProvider.h"
#include "wirax-store/core/http/WdoHttpClient.h"

WfsHttpOptions::StringPtr WfsHttpOptions::getCacheKey() {
    std::string key = "EP:" + *endpoint + ";HA:" + *httpAddress + ";SV:" + std::to_string(signerVersion);
    if (providerOptions) key += ";" + *providerOptions->getCacheKey();
    key += ";" + WdoHttpClient::behaviourKey(*this);
    return std::make_shared<std::string>(key);
}
