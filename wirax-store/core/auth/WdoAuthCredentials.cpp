#include "wirax-store/core/auth/WdoAuthCredentials.h"

#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-store/core/WdoStrUtil.h"

namespace {
std::shared_ptr<std::string> credentialsOwnCopy(const std::shared_ptr<std::string>& text) {
    return text ? std::make_shared<std::string>(*text) : nullptr;
}
std::shared_ptr<std::string> credentialsOrEmpty(std::shared_ptr<std::string> text) {
    return text ? std::move(text) : std::make_shared<std::string>();
}
}  // namespace

WdoAuthCredentials::WdoAuthCredentials(StringPtr id, StringPtr secret, StringPtr token, int64_t time)
    : accessKeyId(credentialsOrEmpty(std::move(id))),
      accessKeySecret(credentialsOrEmpty(std::move(secret))),
      securityToken(credentialsOrEmpty(std::move(token))),
      updatedTime(time) {
    // Every credential source builds its records here, at every refresh: from now on the
    // process's lines never show these values.
    WcomSecretMask::holdSecret(accessKeySecret);
    WcomSecretMask::holdSecret(securityToken);
}

WdoAuthCredentials::WdoAuthCredentials(const std::shared_ptr<WdoAuthCredentials>& source) {
    if (!source) {
        return;
    }
    accessKeyId = credentialsOwnCopy(source->accessKeyId);
    accessKeySecret = credentialsOwnCopy(source->accessKeySecret);
    securityToken = credentialsOwnCopy(source->securityToken);
    updatedTime = source->updatedTime;
    WcomSecretMask::holdSecret(accessKeySecret);
    WcomSecretMask::holdSecret(securityToken);
}

bool WdoAuthCredentials::isEmpty() const {
    return (!accessKeyId || accessKeyId->empty()) && (!accessKeySecret || accessKeySecret->empty());
}

bool WdoAuthCredentials::equals(const std::shared_ptr<WdoAuthCredentials>& a,
                                const std::shared_ptr<WdoAuthCredentials>& b) {
    if (!a || !b) {
        return !a && !b;
    }
    return WdoStrUtil::equals(a->accessKeyId, b->accessKeyId) &&
           WdoStrUtil::equals(a->accessKeySecret, b->accessKeySecret) &&
           WdoStrUtil::equals(a->securityToken, b->securityToken);
}
