#include "wirax-store/core/auth/WdoAuthStsHttpOptions.h"

#include "wirax-base/core/WcomNullText.h"
#include "wirax-store/core/auth/WdoAuthHashCombine.h"

std::shared_ptr<std::string> WdoAuthStsHttpOptions::getCacheKey() {
    if (!credentials_) {
        return std::make_shared<std::string>("EMPTY_CREDENTIAL");
    }
    auto key = std::make_shared<std::string>("ENDPOINT:");
    *key += wcomOrNull(endpoint_);
    if (getEnableHttps()) {
        *key += ";HTTPS";
    }
    *key += ";AK:";
    *key += wcomOrNull(credentials_->accessKeyId);
    *key += ";SK-HASH:";
    *key += std::to_string(wdoAuthSecretHash(credentials_->accessKeySecret, credentials_->securityToken));
    return key;
}
