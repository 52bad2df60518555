#pragma once

#include <memory>
#include <string>

class WdoOptions;

// Keys of the assume-role properties that the configuration front hands to the
// credential providers.
class WcomAuthConfigKeys {
public:
    static const std::shared_ptr<std::string> AR_STS_ACCESS_KEY_ID;
    static const std::shared_ptr<std::string> AR_STS_ACCESS_KEY_SECRET;
    static const std::shared_ptr<std::string> AR_STS_ENDPOINT;
    static const std::shared_ptr<std::string> AR_ROLE_ARN;
    static const std::shared_ptr<std::string> AR_ROLE_SESSION_NAME;
    static const std::shared_ptr<std::string> AR_POLICY;
    static const std::shared_ptr<std::string> AR_DURATION_SECONDS;
    static const std::shared_ptr<std::string> AR_ASSUME_ROLE_FOR;
    static const std::shared_ptr<std::string> AR_STS_RETRY_COUNT;
    static const std::shared_ptr<std::string> AR_STS_RETRY_INTERVAL_MILLIS;

    // The property's value, or "" for null properties, a null or an empty key.
    static std::shared_ptr<std::string> getProviderProperty(const std::shared_ptr<WdoOptions>& properties,
                                                            const std::shared_ptr<std::string>& key);
};
