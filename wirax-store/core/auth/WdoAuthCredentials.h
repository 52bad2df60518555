#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-base/core/WcomNullText.h"

// The keys one signer signs with: access key id, secret, optional security token, the
// expiration text a security-token service reported, and when the keys were obtained.
// Treated as immutable once handed out: providers replace whole records.
class WdoAuthCredentials {
public:
    using StringPtr = std::shared_ptr<std::string>;

    // Null strings become new empty strings; expiration starts null.
    explicit WdoAuthCredentials(StringPtr accessKeyId = nullptr, StringPtr accessKeySecret = nullptr,
                                StringPtr securityToken = nullptr, int64_t updatedTime = 0);
    // A deep copy: every non-null string of the source gets a string of its own. A null
    // source gives four null strings and time 0.
    explicit WdoAuthCredentials(const std::shared_ptr<WdoAuthCredentials>& source);

    // True when both the id and the secret are null or empty; the token is not looked at.
    bool isEmpty() const;
    // Compares id, secret and token; null equals only null. Expiration and time do not count.
    static bool equals(const std::shared_ptr<WdoAuthCredentials>& a, const std::shared_ptr<WdoAuthCredentials>& b);

    // The id for log lines ("<null>" when absent); never the secret or the token.
    std::string idForLog() const { return wcomOrNull(accessKeyId); }

    StringPtr accessKeyId;
    StringPtr accessKeySecret;
    StringPtr securityToken;
    StringPtr expiration;
    int64_t updatedTime = 0;
};
