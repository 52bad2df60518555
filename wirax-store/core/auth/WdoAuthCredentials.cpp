#include "wirax-store/core/auth/WdoAuthCredentials.h"

namespace {

std::shared_ptr<std::string> credOrEmpty(std::shared_ptr<std::string> text) {
    return text ? std::move(text) : std::make_shared<std::string>();
}

std::shared_ptr<std::string> credCopy(const std::shared_ptr<std::string>& text) {
    return text ? std::make_shared<std::string>(*text) : nullptr;
}

bool credSame(const std::shared_ptr<std::string>& a, const std::shared_ptr<std::string>& b) {
    if (!a || !b) return !a && !b;
    return *a == *b;
}

}  // namespace

WdoAuthCredentials::WdoAuthCredentials(StringPtr id, StringPtr secret, StringPtr token, int64_t updated)
    : accessKeyId(credOrEmpty(std::move(id))),
      accessKeySecret(credOrEmpty(std::move(secret))),
      securityToken(credOrEmpty(std::move(token))),
      updatedTime(updated) {}

WdoAuthCredentials::WdoAuthCredentials(const std::shared_ptr<WdoAuthCredentials>& other) {
    if (!other) return;
    accessKeyId = credCopy(other->accessKeyId);
    accessKeySecret = credCopy(other->accessKeySecret);
    securityToken = credCopy(other->securityToken);
    expiration = credCopy(other->expiration);
    updatedTime = other->updatedTime;
}

bool WdoAuthCredentials::isEmpty() const {
    return (!accessKeyId || accessKeyId->empty()) && (!accessKeySecret || accessKeySecret->empty());
}

bool WdoAuthCredentials::equals(const std::shared_ptr<WdoAuthCredentials>& a,
                                const std::shared_ptr<WdoAuthCredentials>& b) {
    if (!a || !b) return !a && !b;
    return credSame(a->accessKeyId, b->accessKeyId) && credSame(a->accessKeySecret, b->accessKeySecret) &&
           credSame(a->securityToken, b->securityToken);
}
