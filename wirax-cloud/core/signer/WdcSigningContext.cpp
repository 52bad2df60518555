#include "wirax-cloud/core/signer/WdcSigningContext.h"

#include <algorithm>
#include <cctype>

#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-store/core/auth/WdoAuthCredentials.h"

namespace {

std::string signingQuoted(const std::shared_ptr<std::string>& text) {
    return std::string("\"").append(wcomOrNull(text)).append("\"");
}

// Every occurrence of the token in the text, masked.
std::string signingHideToken(std::string text, const std::string& token) {
    if (token.empty()) return text;
    const std::string masked = WdcSigningContext::maskToken(token);
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + masked.size())) {
        text.replace(at, token.size(), masked);
    }
    return text;
}

bool signingSecretQueryName(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name.find("token") != std::string::npos || name.find("signature") != std::string::npos ||
           name.find("credential") != std::string::npos || WcomSecretMask::isSecretKey(name);
}

}  // namespace

std::string WdcSigningContext::maskToken(const std::string& token) {
    if (token.size() <= 5) return std::string(token.size(), '*');
    return token.substr(0, 3) + std::string(token.size() - 5, '*') + token.substr(token.size() - 2);
}

WdcSigningContext::StringPtr WdcSigningContext::toString() const {
    const std::string token = credentials && credentials->securityToken ? *credentials->securityToken : std::string();
    std::string out = "{";
    out += "product: " + signingQuoted(product) + ", ";
    out += "region: " + signingQuoted(region) + ", ";
    out += "bucket: " + signingQuoted(bucket) + ", ";
    out += "key: " + signingQuoted(key) + ", ";
    if (auto owner = request.lock()) {
        out += "query: [";
        bool first = true;
        for (const auto& [name, value] : owner->getQueryParams()) {
            if (!first) out += ",";
            first = false;
            auto shown = value;
            if (value && signingSecretQueryName(name)) shown = std::make_shared<std::string>(maskToken(*value));
            out += "\"" + name + "\": " + signingHideToken(signingQuoted(shown), token);
        }
        out += "], header: [";
        first = true;
        for (const auto& [name, value] : owner->getHeaders()) {
            if (name == *KVY_AUTHORIZATION) continue;  // the signature itself is never shown
            auto shown = value;
            if (value && (name == *KVY_STS_SECURITY_TOKEN || name == *S3_STS_SECURITY_TOKEN ||
                          WcomSecretMask::isSecretHeader(name))) {
                shown = std::make_shared<std::string>(maskToken(*value));
            }
            if (!first) out += ",";
            first = false;
            out += "\"" + name + "\": " + signingHideToken(signingQuoted(shown), token);
        }
        out += "], ";
    }
    if (credentials) {
        out += "ak: " + signingQuoted(credentials->accessKeyId) + ", ";
        if (!token.empty()) out += "token: \"" + maskToken(token) + "\", ";
    }
    out += "signTime: " + std::to_string(signTime) + ", ";
    out += "signedHeaders: " + signingQuoted(signedHeaders) + ", ";
    out += "stringToSign: " + signingHideToken(signingQuoted(stringToSign), token);
    out += "}\n";
    return std::make_shared<std::string>(std::move(out));
}
