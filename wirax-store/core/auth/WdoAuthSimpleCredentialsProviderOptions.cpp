#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"

#include "wirax-base/core/WcomNullText.h"
#include "wirax-store/core/auth/WdoAuthHashCombine.h"
#include "wirax-store/core/http/WdoCacheKeyMemo.h"

WdoAuthSimpleCredentialsProviderOptions::WdoAuthSimpleCredentialsProviderOptions(StringPtr id, StringPtr secret)
    : credentials(std::make_shared<WdoAuthCredentials>(std::move(id), std::move(secret), nullptr, 0)) {}

WdoAuthSimpleCredentialsProviderOptions::WdoAuthSimpleCredentialsProviderOptions(StringPtr id, StringPtr secret,
                                                                                 StringPtr token)
    : credentials(std::make_shared<WdoAuthCredentials>(std::move(id), std::move(secret), std::move(token), 0)) {}

WdoAuthSimpleCredentialsProviderOptions::WdoAuthSimpleCredentialsProviderOptions(
    const std::shared_ptr<WdoAuthSimpleCredentialsProviderOptions>& source) {
    if (source) {
        credentials = std::make_shared<WdoAuthCredentials>(source->credentials);
    }
}

std::shared_ptr<std::string> WdoAuthSimpleCredentialsProviderOptions::getCacheKey() {
    if (!credentials) {
        return std::make_shared<std::string>("AK:EMPTY");
    }
    auto key = std::make_shared<std::string>("AK:");
    *key += wcomOrNull(credentials->accessKeyId);
    *key += ";SK-HASH:";
    *key += std::to_string(wdoAuthSecretHash(credentials->accessKeySecret, credentials->securityToken));
    return key;
}

void WdoAuthSimpleCredentialsProviderOptions::appendKeyInputs(std::string& inputs) {
    WdoCacheKeyMemo::add(inputs, "SIMPLE");
    WdoCacheKeyMemo::add(inputs, static_cast<int64_t>(credentials != nullptr));
    if (!credentials) return;
    WdoCacheKeyMemo::add(inputs, credentials->accessKeyId);
    WdoCacheKeyMemo::add(inputs, credentials->accessKeySecret);
    WdoCacheKeyMemo::add(inputs, credentials->securityToken);
}
