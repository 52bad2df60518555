#include "wirax-store/core/auth/WdoAuthStsCredentialsProviderOptions.h"

#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-store/core/WdoStrUtil.h"
#include "wirax-store/core/auth/WdoAuthHashCombine.h"
#include "wirax-store/core/http/WdoCacheKeyMemo.h"

WdoAuthStsCredentialsProviderOptions::WdoAuthStsCredentialsProviderOptions(StringPtr provider_, StringPtr format_)
    : format(std::move(format_)), provider(std::move(provider_)) {}

WdoAuthStsCredentialsProviderOptions::WdoAuthStsCredentialsProviderOptions(StringPtr provider_, StringPtr format_,
                                                                           std::shared_ptr<WdoOptions> properties_)
    : format(std::move(format_)), provider(std::move(provider_)), properties(std::move(properties_)) {}

WdoAuthStsCredentialsProviderOptions::WdoAuthStsCredentialsProviderOptions(
    const std::shared_ptr<WdoAuthStsCredentialsProviderOptions>& source)
    : format(std::make_shared<std::string>("JSON")), provider(std::make_shared<std::string>("KMV_ROLE")) {
    if (!source) {
        return;
    }
    if (source->format) {
        format = std::make_shared<std::string>(*source->format);
    }
    if (source->provider) {
        provider = std::make_shared<std::string>(*source->provider);
    }
    if (source->properties) {
        properties = std::make_shared<WdoOptions>(source->properties);
    }
}

std::string WdoAuthStsCredentialsProviderOptions::getProviderType() {
    if (!provider || provider->empty()) {
        return "STS";
    }
    const std::string& p = *provider;
    if (p == "GHX") {
        return "GHX";
    }
    if (p == "KMV_ROLE") {
        return "KMV_ROLE";
    }
    if (WdoStrUtil::startsWith(p.c_str(), "secrets://")) {
        return "SECRETS";
    }
    if (p == "ASSUME_ROLE") {
        return "ASSUME_ROLE";
    }
    std::string rest = p;
    if (WdoStrUtil::replaceAll(rest, "provider://", "")) {
        return "GENERAL_" + rest.substr(0, rest.find('?'));
    }
    return "OTHERS";
}

namespace {
std::string stsOptionsKey(const std::string& providerText, const std::shared_ptr<std::string>& format,
                          const std::shared_ptr<WdoOptions>& properties) {
    std::string key = "PROVIDER:" + providerText + "?FORMAT=" + wcomOrNull(format);
    if (properties && !properties->getAll().empty()) {
        uint64_t seed = 0;
        for (const auto& [name, value] : properties->getAll()) {
            seed = wdoAuthHashCombine(seed, name);
            seed = wdoAuthHashCombine(seed, value);
        }
        if (seed != 0) {
            key += "&HASH=" + std::to_string(seed);
        }
    }
    return key;
}
}  // namespace

std::shared_ptr<std::string> WdoAuthStsCredentialsProviderOptions::getCacheKey() {
    return std::make_shared<std::string>(stsOptionsKey(wcomOrNull(provider), format, properties));
}

void WdoAuthStsCredentialsProviderOptions::appendKeyInputs(std::string& inputs) {
    WdoCacheKeyMemo::add(inputs, "STS");
    WdoCacheKeyMemo::add(inputs, provider);
    WdoCacheKeyMemo::add(inputs, format);
    WdoCacheKeyMemo::add(inputs, static_cast<int64_t>(properties != nullptr));
    if (properties) WdoCacheKeyMemo::add(inputs, properties->getAll());
}

std::string WdoAuthStsCredentialsProviderOptions::getCacheKeyForLog() {
    return stsOptionsKey(providerLogText(provider), format, properties);
}

bool WdoAuthStsCredentialsProviderOptions::isAssumeRole() const {
    if (!provider) {
        return false;
    }
    return *provider == "ASSUME_ROLE" || WdoStrUtil::startsWith(provider->c_str(), "provider://ASSUME_ROLE");
}

std::string WdoAuthStsCredentialsProviderOptions::providerLogText(const StringPtr& provider) {
    return provider ? providerLogText(*provider) : std::string(kWcomNullText);
}

std::string WdoAuthStsCredentialsProviderOptions::providerLogText(const std::string& provider) {
    // A URL source may carry its own login ("http://id:secret@host/..."): hidden as well.
    return WcomSecretMask::maskUrl(provider.substr(0, provider.find('?')));
}
