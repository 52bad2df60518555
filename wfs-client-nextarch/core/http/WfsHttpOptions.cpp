#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"

#include <functional>

#include "wirax-base/core/WcomNullText.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/auth/WdoAuthCredentialsProviderOptions.h"

namespace {

std::shared_ptr<std::string> optionsEmptyText() { return std::make_shared<std::string>(); }

void optionsHashCombine(uint64_t& h, uint64_t x) { h ^= x + 0x9e3779b9ULL + (h << 6) + (h >> 2); }

}  // namespace

WfsHttpOptions::WfsHttpOptions() : WfsHttpOptions(optionsEmptyText(), nullptr) {}

WfsHttpOptions::WfsHttpOptions(StringPtr endpoint, ProviderOptionsPtr credentialProviderOptions)
    : endpoint(std::move(endpoint)),
      region(optionsEmptyText()),
      service(optionsEmptyText()),
      tenant(optionsEmptyText()),
      httpAddress(optionsEmptyText()),
      credentialProviderOptions(std::move(credentialProviderOptions)),
      bucket(optionsEmptyText()),
      nsName(optionsEmptyText()),
      requestUser(optionsEmptyText()),
      kvyUser(optionsEmptyText()),
      clientAddress(optionsEmptyText()),
      clientName(optionsEmptyText()),
      accessMethod(optionsEmptyText()) {}

WfsHttpOptions::StringPtr WfsHttpOptions::getCacheKey() {
    std::string key;
    key.reserve(160);
    key += "ENDPOINT:";
    key += wcomOrNull(endpoint);
    if (httpAddress && !httpAddress->empty()) {
        key += ";URI:";
        key += *httpAddress;
    }
    if (getEnableHttps()) key += ";HTTPS";
    if (enableCrc64) key += ";CRC64";
    if (enableMd5) key += ";MD5";
    key += (signerVersion & ~4) != 0 ? ":V1" : ":V4";
    if (secondLevelDomain) key += ";SLD";
    if (tenant && !tenant->empty()) {
        key += ";TENANT:";
        key += *tenant;
    }
    if (credentialProviderOptions) {
        key += ';';
        if (auto providerKey = credentialProviderOptions->getCacheKey()) key += *providerKey;
    } else {
        key += ";EMPTY_CREDENTIAL";
    }
    // The client takes its transport from the options that created it, so records whose
    // transport settings differ must not share one. The time-out is not among them: every
    // request carries its own.
    key += ";LIB:" + std::to_string(static_cast<int>(getHttpLib()));
    key += ";CONNS:" + std::to_string(getMaxConnsPerHost());
    key += ";RETRY:" + std::to_string(getRetryCount()) + "/" + std::to_string(getRetryInterval());
    key += ";CONNECT:" + std::to_string(getConnectionTimeout());
    key += ";IDLE:" + std::to_string(getIdleTimeout());
    if (getUploadSendFileEnable()) key += ";SENDFILE";
    auto& properties = getAll();
    if (!properties.empty()) {
        uint64_t h = 0;
        const std::hash<std::string> hasher;
        for (const auto& [name, value] : properties) {
            optionsHashCombine(h, hasher(name));
            optionsHashCombine(h, hasher(value));
        }
        if (h != 0) key += ";HASH=" + std::to_string(h);
    }
    return std::make_shared<std::string>(std::move(key));
}

std::shared_ptr<WdoOperationOptions> WfsHttpOptions::getOperationOptions() {
    auto options = std::make_shared<WdoOperationOptions>();
    options->credentialsProviderOptions = credentialProviderOptions;
    for (const auto& [name, value] : getAll()) {
        options->setString(name, value);
    }
    return options;
}
