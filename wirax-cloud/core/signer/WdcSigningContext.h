#pragma once

#include <cstdint>
#include <memory>
#include <string>

class WdcObjectHttpRequest;
class WdoAuthCredentials;

// What was signed for one object request: the addressing, the credentials and time used,
// and the strings the signer computed. Request preparation fills the addressing, the
// signer the computed part; the response renders it into the status message when the
// store rejects the signature. Written by the preparing thread, read after the exchange.
class WdcSigningContext {
public:
    using StringPtr = std::shared_ptr<std::string>;

    WdcSigningContext() = default;
    virtual ~WdcSigningContext() = default;

    // A one-line dump ending in a newline. Secrets never appear in it: the secret is not
    // written, Authorization is left out, and the security token is masked wherever it
    // occurs (its header, the query and the string to sign).
    StringPtr toString() const;

    // The token as dumps show it: its first three and last two characters with one '*' for
    // each character between; a token of five characters or fewer is all '*'.
    static std::string maskToken(const std::string& token);

    StringPtr product;
    StringPtr region;
    StringPtr bucket;
    StringPtr key;
    std::weak_ptr<WdcObjectHttpRequest> request;
    std::shared_ptr<WdoAuthCredentials> credentials;
    int64_t signTime = 0;
    StringPtr signedHeaders;
    StringPtr stringToSign;
};
