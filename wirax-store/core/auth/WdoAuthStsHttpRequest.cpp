#include "wirax-store/core/auth/WdoAuthStsHttpRequest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <ctime>
#include <vector>

#include "wirax-store/core/auth/WdoAuthStsUtils.h"

const WdoAuthStsHttpRequest::StringPtr WdoAuthStsHttpRequest::FORMAT = std::make_shared<std::string>("Format");
const WdoAuthStsHttpRequest::StringPtr WdoAuthStsHttpRequest::VERSION = std::make_shared<std::string>("Version");
const WdoAuthStsHttpRequest::StringPtr WdoAuthStsHttpRequest::SIGNATURE = std::make_shared<std::string>("Signature");
const WdoAuthStsHttpRequest::StringPtr WdoAuthStsHttpRequest::SIGNATURE_METHOD =
    std::make_shared<std::string>("SignatureMethod");
const WdoAuthStsHttpRequest::StringPtr WdoAuthStsHttpRequest::SIGNATURE_NONCE =
    std::make_shared<std::string>("SignatureNonce");
const WdoAuthStsHttpRequest::StringPtr WdoAuthStsHttpRequest::SIGNATURE_VERSION =
    std::make_shared<std::string>("SignatureVersion");
const WdoAuthStsHttpRequest::StringPtr WdoAuthStsHttpRequest::ACCESS_KEY_ID =
    std::make_shared<std::string>("AccessKeyId");
const WdoAuthStsHttpRequest::StringPtr WdoAuthStsHttpRequest::TIMESTAMP = std::make_shared<std::string>("Timestamp");
const WdoAuthStsHttpRequest::StringPtr WdoAuthStsHttpRequest::ACTION = std::make_shared<std::string>("Action");

WdoAuthStsHttpRequest::WdoAuthStsHttpRequest()
    : endpoint_(std::make_shared<std::string>()), region_(std::make_shared<std::string>()) {
    setMethod(GET);
}

void WdoAuthStsHttpRequest::addQueryParam(const StringPtr& name, StringPtr value) {
    if (name) {
        queryParams_[*name] = std::move(value);
    }
}

WdoAuthStsHttpRequest::StringPtr WdoAuthStsHttpRequest::getQueryParam(const StringPtr& name) const {
    if (!name) {
        return nullptr;
    }
    auto it = queryParams_.find(*name);
    return it == queryParams_.end() ? nullptr : it->second;
}

WdoAuthStsHttpRequest::StringPtr WdoAuthStsHttpRequest::buildQueryParams() const {
    auto out = std::make_shared<std::string>();
    bool first = true;
    for (const auto& [name, value] : queryParams_) {
        if (!first) {
            out->push_back('&');
        }
        first = false;
        *out += *WdoAuthStsUtils::urlEncode(std::make_shared<std::string>(name), "");
        if (value && !value->empty()) {
            out->push_back('=');
            *out += *WdoAuthStsUtils::urlEncode(value, "");
        }
    }
    return out;
}

WdoAuthStsHttpRequest::StringPtr WdoAuthStsHttpRequest::getSignatureStr() const {
    std::string toSign = getMethod() == POST ? "POST&%2F&" : "GET&%2F&";
    toSign += *WdoAuthStsUtils::urlEncode(buildQueryParams(), "");
    std::string key = (credentials_ && credentials_->accessKeySecret ? *credentials_->accessKeySecret : "") + "&";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(toSign.data()),
         toSign.size(), digest, &digestLength);
    OPENSSL_cleanse(key.data(), key.size());
    std::vector<char> encoded(WdoAuthStsUtils::base64_encode_max_length(static_cast<int>(digestLength)));
    const int n = WdoAuthStsUtils::base64_encode(digest, static_cast<int>(digestLength), encoded.data());
    return std::make_shared<std::string>(encoded.data(), static_cast<size_t>(n));
}

bool WdoAuthStsHttpRequest::internalPrepareRequest() {
    queryParams_.erase(*SIGNATURE);
    if (!credentials_ || !credentials_->accessKeyId || credentials_->accessKeyId->empty() ||
        !credentials_->accessKeySecret || credentials_->accessKeySecret->empty()) {
        return false;
    }
    addQueryParam(FORMAT, std::make_shared<std::string>("xml"));
    addQueryParam(VERSION, std::make_shared<std::string>("2015-04-01"));
    addQueryParam(SIGNATURE_METHOD, std::make_shared<std::string>("HMAC-SHA1"));
    // A nonce must be unpredictable: 16 bytes of the cryptographic source, as 32 hex digits.
    unsigned char random[16];
    if (RAND_bytes(random, sizeof(random)) != 1) {
        return false;
    }
    static const char* const kNonceHex = "0123456789abcdef";
    auto nonce = std::make_shared<std::string>();
    for (unsigned char b : random) {
        nonce->push_back(kNonceHex[b >> 4]);
        nonce->push_back(kNonceHex[b & 0x0F]);
    }
    addQueryParam(SIGNATURE_NONCE, nonce);
    addQueryParam(SIGNATURE_VERSION, std::make_shared<std::string>("1.0"));
    addQueryParam(ACCESS_KEY_ID, credentials_->accessKeyId);
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%dT%H:%M:%SZ", &utc);
    addQueryParam(TIMESTAMP, std::make_shared<std::string>(stamp));
    addQueryParam(SIGNATURE, getSignatureStr());
    setUrl(std::make_shared<std::string>("https://" + (endpoint_ ? *endpoint_ : std::string()) + "/?" +
                                         *buildQueryParams()));
    return true;
}
