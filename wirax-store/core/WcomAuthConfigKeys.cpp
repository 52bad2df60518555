#include "wirax-store/core/WcomAuthConfigKeys.h"

#include "wirax-store/core/WdoOptions.h"

const std::shared_ptr<std::string> WcomAuthConfigKeys::AR_STS_ACCESS_KEY_ID =
    std::make_shared<std::string>("assume.role.sts.accessKeyId");
const std::shared_ptr<std::string> WcomAuthConfigKeys::AR_STS_ACCESS_KEY_SECRET =
    std::make_shared<std::string>("assume.role.sts.accessKeySecret");
const std::shared_ptr<std::string> WcomAuthConfigKeys::AR_STS_ENDPOINT =
    std::make_shared<std::string>("assume.role.sts.endpoint");
const std::shared_ptr<std::string> WcomAuthConfigKeys::AR_ROLE_ARN =
    std::make_shared<std::string>("assume.role.roleArn");
const std::shared_ptr<std::string> WcomAuthConfigKeys::AR_ROLE_SESSION_NAME =
    std::make_shared<std::string>("assume.role.roleSessionName");
const std::shared_ptr<std::string> WcomAuthConfigKeys::AR_POLICY = std::make_shared<std::string>("assume.role.policy");
const std::shared_ptr<std::string> WcomAuthConfigKeys::AR_DURATION_SECONDS =
    std::make_shared<std::string>("assume.role.durationSeconds");
const std::shared_ptr<std::string> WcomAuthConfigKeys::AR_ASSUME_ROLE_FOR =
    std::make_shared<std::string>("assume.role.assumeRoleFor");
const std::shared_ptr<std::string> WcomAuthConfigKeys::AR_STS_RETRY_COUNT =
    std::make_shared<std::string>("assume.role.retry.count");
const std::shared_ptr<std::string> WcomAuthConfigKeys::AR_STS_RETRY_INTERVAL_MILLIS =
    std::make_shared<std::string>("assume.role.retry.interval.mills");

std::shared_ptr<std::string> WcomAuthConfigKeys::getProviderProperty(const std::shared_ptr<WdoOptions>& properties,
                                                                     const std::shared_ptr<std::string>& key) {
    if (!properties || !key || key->empty()) {
        return std::make_shared<std::string>();
    }
    return std::make_shared<std::string>(properties->getString(*key, ""));
}
