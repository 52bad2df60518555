#include "wirax-cloud/core/object/WdcObjectHttpOptions.h"

#include <functional>

#include "wirax-base/core/WcomNullText.h"
#include "wirax-store/core/auth/WdoAuthCredentialsProviderOptions.h"
#include "wirax-store/core/http/WdoCacheKeyMemo.h"
#include "wirax-store/core/http/WdoHttpClient.h"

namespace {

WdcObjectHttpOptions::StringPtr optionsCopy(const WdcObjectHttpOptions::StringPtr& text) {
    return text ? std::make_shared<std::string>(*text) : nullptr;
}

uint64_t optionsCombine(uint64_t seed, const std::string& text) {
    return seed ^ (std::hash<std::string>()(text) + 0x9e3779b9ULL + (seed << 6) + (seed >> 2));
}

}  // namespace

WdcObjectHttpOptions::WdcObjectHttpOptions(StringPtr endpoint,
                                           std::shared_ptr<WdoAuthCredentialsProviderOptions> providerOptions)
    : endpoint(std::move(endpoint)), providerOptions(std::move(providerOptions)) {}

WdcObjectHttpOptions::WdcObjectHttpOptions(const std::shared_ptr<WdcObjectHttpOptions>& other)
    : WdoHttpClientOptions() {
    if (!other) {
        // Without a source the transport is the channel transport, as the base's copy does.
        setHttpLib(WDO_HTTP_LIB_BRPC);
        return;
    }
    static_cast<WdoOptions&>(*this) = static_cast<const WdoOptions&>(*other);
    setMaxConnsPerHost(other->getMaxConnsPerHost());
    setRetryCount(other->getRetryCount());
    setRetryInterval(other->getRetryInterval());
    setTimeout(other->getTimeout());
    setConnectionTimeout(other->getConnectionTimeout());
    setIdleTimeout(other->getIdleTimeout());
    setEnableHttps(other->getEnableHttps());
    setHttpLib(other->getHttpLib());
    setConnectionGroup(optionsCopy(other->getConnectionGroup()));
    setProxySource(optionsCopy(other->getProxySource()));
    setProxyServices(optionsCopy(other->getProxyServices()));

    endpoint = optionsCopy(other->endpoint);
    s3SldSignedEndpoint = optionsCopy(other->s3SldSignedEndpoint);
    region = optionsCopy(other->region);
    tenant = optionsCopy(other->tenant);
    providerOptions = other->providerOptions;
    if (other->requestHeaders) {
        requestHeaders = std::make_shared<HeaderMap>(*other->requestHeaders);
    }
    secondLevelDomain = other->secondLevelDomain;
    enableMd5 = other->enableMd5;
    enableCrc64 = other->enableCrc64;
    objectType = other->objectType;
    signerVersion = other->signerVersion;
}

WdcObjectHttpOptions::StringPtr WdcObjectHttpOptions::getCacheKey() {
    // Everything the key is built from, read again on every call (see WdoCacheKeyMemo).
    using WdoCacheKeyMemo::add;
    std::string& in = WdoCacheKeyMemo::scratch();
    in.clear();
    add(in, "WdcObjectHttpOptions");
    add(in, endpoint);
    add(in, tenant);
    add(in, getConnectionGroup());
    add(in, getProxySource());
    add(in, getProxyServices());
    add(in, {getTimeout(), getConnectionTimeout(), getIdleTimeout(), getRetryInterval(),
             (int64_t{getMaxConnsPerHost()} << 32) | static_cast<uint32_t>(getRetryCount()),
             (int64_t{signerVersion} << 32) | static_cast<uint32_t>(objectType),
             (int64_t{getHttpLib()} << 8) | (getEnableHttps() ? 1 : 0) | (enableCrc64 ? 2 : 0) | (enableMd5 ? 4 : 0) |
                 (secondLevelDomain ? 8 : 0) | (getUploadSendFileEnable() ? 16 : 0),
             static_cast<int64_t>(providerOptions != nullptr)});
    if (providerOptions) providerOptions->appendKeyInputs(in);
    add(in, getAll());
    return WdoCacheKeyMemo::get(in, [this] { return buildCacheKey(); });
}

std::string WdcObjectHttpOptions::buildCacheKey() {
    std::string key = "ENDPOINT:";
    key += wcomOrNull(endpoint);
    key += ";TIMEOUT:" + std::to_string(getTimeout());
    if (getEnableHttps()) key += ";HTTPS";
    if (enableCrc64) key += ";CRC64";
    if (enableMd5) key += ";MD5";
    key += objectType != WDC_OBJECT_TYPE_KVY ? ";S3" : ";KVY";
    if (objectType == WDC_OBJECT_TYPE_KVY || objectType == WDC_OBJECT_TYPE_S3) {
        key += signerVersion == 0 || signerVersion == 4 ? ":V4" : signerVersion == 2 ? ":V2" : ":V1";
    } else {
        key += ":V1";
    }
    if (secondLevelDomain) key += ";SLD";
    if (tenant && !tenant->empty()) key += ";TENANT:" + *tenant;
    if (providerOptions) {
        key += ";";
        if (auto providerKey = providerOptions->getCacheKey()) key += *providerKey;
    } else {
        key += ";EMPTY_CREDENTIAL";
    }
    // Two stores whose transports differ (retries, limits, proxy, library) must not share
    // one client, so every such setting is part of the key.
    auto group = getConnectionGroup();
    key += ";HTTP:" + WdoHttpClient::behaviourKey(*this) + ";GROUP:" + wcomOrNull(group);
    uint64_t seed = 0;
    bool visited = false;
    for (const auto& [name, value] : getAll()) {
        seed = optionsCombine(seed, name);
        seed = optionsCombine(seed, value);
        visited = true;
    }
    if (visited && seed != 0) key += ";HASH=" + std::to_string(seed);
    return key;
}
