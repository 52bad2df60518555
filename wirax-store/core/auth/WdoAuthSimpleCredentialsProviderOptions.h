#pragma once

#include <memory>
#include <string>

#include "wirax-store/core/auth/WdoAuthCredentials.h"
#include "wirax-store/core/auth/WdoAuthCredentialsProviderOptions.h"

// Keys given in the configuration, served unchanged by the simple provider.
class WdoAuthSimpleCredentialsProviderOptions : public WdoAuthCredentialsProviderOptions {
public:
    using StringPtr = std::shared_ptr<std::string>;

    WdoAuthSimpleCredentialsProviderOptions(StringPtr accessKeyId, StringPtr accessKeySecret);
    WdoAuthSimpleCredentialsProviderOptions(StringPtr accessKeyId, StringPtr accessKeySecret, StringPtr securityToken);
    // Copies the source's record (deeply); a null source leaves credentials null.
    explicit WdoAuthSimpleCredentialsProviderOptions(
        const std::shared_ptr<WdoAuthSimpleCredentialsProviderOptions>& source);

    std::string type() override { return "SIMPLE"; }
    std::string getProviderType() override { return "SIMPLE"; }
    // "AK:" + id + ";SK-HASH:" + a hash of secret and token; "AK:EMPTY" without credentials.
    std::shared_ptr<std::string> getCacheKey() override;
    void appendKeyInputs(std::string& inputs) override;

    std::shared_ptr<WdoAuthCredentials> credentials;
};
