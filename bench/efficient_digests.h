#pragma once

// The reference for the signer benchmarks: the digests and MACs a signature needs, done
// as efficiently as OpenSSL allows: algorithms fetched once, one digest context and one MAC
// context made once and re-initialised per use. One-shot calls (HMAC(), EVP_Digest()) look
// the algorithm up and allocate a context on every call, which would flatter the signer.
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <string_view>

class EfficientDigests {
public:
    EfficientDigests()
        : sha256_(EVP_MD_fetch(nullptr, "SHA256", nullptr)),
          sha1_(EVP_MD_fetch(nullptr, "SHA1", nullptr)),
          mac_(EVP_MAC_fetch(nullptr, "HMAC", nullptr)),
          mdCtx_(EVP_MD_CTX_new()),
          sha256Mac_(EVP_MAC_CTX_new(mac_)),
          sha1Mac_(EVP_MAC_CTX_new(mac_)) {
        setDigest(sha256Mac_, "SHA256");
        setDigest(sha1Mac_, "SHA1");
    }
    ~EfficientDigests() {
        EVP_MAC_CTX_free(sha1Mac_);
        EVP_MAC_CTX_free(sha256Mac_);
        EVP_MD_CTX_free(mdCtx_);
        EVP_MAC_free(mac_);
        EVP_MD_free(sha1_);
        EVP_MD_free(sha256_);
    }
    EfficientDigests(const EfficientDigests&) = delete;
    EfficientDigests& operator=(const EfficientDigests&) = delete;

    void sha256(std::string_view data, unsigned char* out) {
        EVP_DigestInit_ex2(mdCtx_, sha256_, nullptr);
        EVP_DigestUpdate(mdCtx_, data.data(), data.size());
        EVP_DigestFinal_ex(mdCtx_, out, nullptr);
    }
    void hmacSha256(std::string_view key, std::string_view data, unsigned char* out) {
        mac(sha256Mac_, key, data, out);
    }
    void hmacSha1(std::string_view key, std::string_view data, unsigned char* out) { mac(sha1Mac_, key, data, out); }

private:
    static void setDigest(EVP_MAC_CTX* ctx, const char* name) {
        OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(name), 0),
                               OSSL_PARAM_construct_end()};
        EVP_MAC_CTX_set_params(ctx, params);
    }
    static void mac(EVP_MAC_CTX* ctx, std::string_view key, std::string_view data, unsigned char* out) {
        size_t length = 0;
        EVP_MAC_init(ctx, reinterpret_cast<const unsigned char*>(key.data()), key.size(), nullptr);
        EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(data.data()), data.size());
        EVP_MAC_final(ctx, out, &length, EVP_MAX_MD_SIZE);
    }

    EVP_MD* sha256_;
    EVP_MD* sha1_;
    EVP_MAC* mac_;
    EVP_MD_CTX* mdCtx_;
    EVP_MAC_CTX* sha256Mac_;
    EVP_MAC_CTX* sha1Mac_;
};
