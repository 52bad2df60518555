#pragma once

#include <memory>
#include <string>

#include "wirax-store/core/WdoOptions.h"
#include "wirax-store/core/auth/WdoAuthCredentialsProviderOptions.h"

// Short-lived credentials fetched from the credential source that the provider string
// names: "GHX", "KMV_ROLE", "secrets://<path>", "ASSUME_ROLE", "provider://<name>[?query]"
// or a URL. The properties carry the assume-role keys and the pairs of a plugin query.
class WdoAuthStsCredentialsProviderOptions : public WdoAuthCredentialsProviderOptions {
public:
    using StringPtr = std::shared_ptr<std::string>;

    WdoAuthStsCredentialsProviderOptions(StringPtr provider, StringPtr format);
    WdoAuthStsCredentialsProviderOptions(StringPtr provider, StringPtr format, std::shared_ptr<WdoOptions> properties);
    // A deep copy; a null source gives "KMV_ROLE" options with format "JSON".
    explicit WdoAuthStsCredentialsProviderOptions(const std::shared_ptr<WdoAuthStsCredentialsProviderOptions>& source);

    std::string type() override { return "STS"; }
    std::string getProviderType() override;
    std::shared_ptr<std::string> getCacheKey() override;
    void appendKeyInputs(std::string& inputs) override;
    // The cache key with the provider string shown as its log text.
    std::string getCacheKeyForLog();
    // "ASSUME_ROLE", or a plugin string of the assume-role plugin.
    bool isAssumeRole() const;

    // The text of a provider string that may appear in logs and messages: everything
    // before the first '?' (a plugin query can carry keys), with the user info of a URL
    // ("id:secret@") masked; "<null>" for null.
    static std::string providerLogText(const StringPtr& provider);
    static std::string providerLogText(const std::string& provider);

    StringPtr format;
    StringPtr provider;
    std::shared_ptr<WdoOptions> properties;
};
