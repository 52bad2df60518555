#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The keys a signer signs with: access key id, its secret, an optional security token, the
// expiration text of a token service answer and the time the keys were obtained. Treated as
// immutable once published: providers replace the whole record. The secret and the token
// never appear in a log line or a message.
class WdoAuthCredentials {
public:
    using StringPtr = std::shared_ptr<std::string>;

    // Null strings become new empty strings.
    explicit WdoAuthCredentials(StringPtr accessKeyId = nullptr, StringPtr accessKeySecret = nullptr,
                                StringPtr securityToken = nullptr, int64_t updatedTime = 0);
    // A deep copy; a null source gives null strings and time 0.
    explicit WdoAuthCredentials(const std::shared_ptr<WdoAuthCredentials>& other);

    // No id and no secret (the token is not looked at).
    bool isEmpty() const;
    // Id, secret and token pairwise equal; null differs from empty.
    static bool equals(const std::shared_ptr<WdoAuthCredentials>& a, const std::shared_ptr<WdoAuthCredentials>& b);

    StringPtr accessKeyId;
    StringPtr accessKeySecret;
    StringPtr securityToken;
    StringPtr expiration;
    int64_t updatedTime = 0;
};
