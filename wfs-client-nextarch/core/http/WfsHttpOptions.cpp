/*
 * Holds the settings of the namespace client and turns them into the text by which clients are
 * shared. getCacheKey gathers the raw inputs into one scratch string and hands it, together with
 * buildCacheKey, to the memo, so the readable key is assembled only when the memo asks for it. The
 * inputs gathered and the settings printed have to be kept in step. getOperationOptions carries
 * the same credentials and properties over to a block-level record.
 */
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"

#include <functional>

#include "wirax-base/core/WcomNullText.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/auth/WdoAuthCredentialsProviderOptions.h"
#include "wirax-store/core/http/WdoCacheKeyMemo.h"

namespace {

// Makes a new string on every call, so no two fields start out sharing one that could be changed
// through either.
std::shared_ptr<std::string> optionsEmptyText() { return std::make_shared<std::string>(); }

void optionsHashCombine(uint64_t& h, uint64_t x) { h ^= x + 0x9e3779b9ULL + (h << 6) + (h >> 2); }

}  // namespace

WfsHttpOptions::WfsHttpOptions() : WfsHttpOptions(optionsEmptyText(), nullptr) {}

// Text fields set here start as empty strings, not null. The endpoint is kept as passed and may be
// null, which buildCacheKey allows for; the secondary endpoint and both header maps stay null
// until set.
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

// A setting that buildCacheKey prints must also be added here: otherwise two records differing
// only in it would look alike to the memo and get the same key.
WfsHttpOptions::StringPtr WfsHttpOptions::getCacheKey() {
    // Everything the key is built from, read again on every call (see WdoCacheKeyMemo).
    using WdoCacheKeyMemo::add;
    std::string& in = WdoCacheKeyMemo::scratch();
    in.clear();
    add(in, "WfsHttpOptions");
    add(in, endpoint);
    add(in, httpAddress);
    add(in, tenant);
    add(in, getConnectionTimeout());
    add(in, getIdleTimeout());
    add(in, getRetryInterval());
    // Two numbers share one 64-bit input: 8 connections and 3 retries give (8 << 32) | 3. The cast
    // to unsigned keeps a negative low half from spreading its sign over the high half.
    add(in, (int64_t{getMaxConnsPerHost()} << 32) | static_cast<uint32_t>(getRetryCount()));
    add(in, (int64_t{signerVersion} << 32) | static_cast<uint32_t>(getHttpLib()));
    // One bit per switch, so each combination has its own number: HTTPS with MD5 gives 1 + 4 = 5.
    add(in, (getEnableHttps() ? 1 : 0) | (enableCrc64 ? 2 : 0) | (enableMd5 ? 4 : 0) | (secondLevelDomain ? 8 : 0) |
                (getUploadSendFileEnable() ? 16 : 0));
    add(in, static_cast<int64_t>(credentialProviderOptions != nullptr));
    if (credentialProviderOptions) credentialProviderOptions->appendKeyInputs(in);
    add(in, getAll());
    return WdoCacheKeyMemo::get(in, [this] { return buildCacheKey(); });
}

std::string WfsHttpOptions::buildCacheKey() {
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
    // Masking out bit 4 leaves zero for versions 0 and 4, so both print V4; version 1 leaves 1 and
    // prints V1.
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
    return key;
}

std::shared_ptr<WdoOperationOptions> WfsHttpOptions::getOperationOptions() {
    auto options = std::make_shared<WdoOperationOptions>();
    options->credentialsProviderOptions = credentialProviderOptions;
    for (const auto& [name, value] : getAll()) {
        options->setString(name, value);
    }
    return options;
}
