#pragma once

// The reference for the signer benchmarks: the digests and MACs a signature needs, done
// as efficiently as OpenSSL allows: algorithms fetched once and one digest context made once
// and re-initialised per use. An HMAC is two plain digests over the padded key (RFC 2104),
// the route the signers take: on this OpenSSL it costs about half of an EVP_MAC context
// re-initialised with the key, so a reference through EVP_MAC would flatter the signer. The
// EVP_MAC route stays (hmacSha256ByMac, hmacSha1ByMac) for comparison only. One-shot calls
// (HMAC(), EVP_Digest()) look the algorithm up and allocate a context on every call.
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <cstring>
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
        hmacByDigests(sha256_, key, data, out);
    }
    void hmacSha1(std::string_view key, std::string_view data, unsigned char* out) {
        hmacByDigests(sha1_, key, data, out);
    }
    void hmacSha256ByMac(std::string_view key, std::string_view data, unsigned char* out) {
        mac(sha256Mac_, key, data, out);
    }
    void hmacSha1ByMac(std::string_view key, std::string_view data, unsigned char* out) {
        mac(sha1Mac_, key, data, out);
    }

private:
    // H((K ^ opad) || H((K ^ ipad) || data)), K padded to the block of SHA-1 and SHA-256.
    void hmacByDigests(const EVP_MD* md, std::string_view key, std::string_view data, unsigned char* out) {
        constexpr size_t kBlock = 64;
        unsigned char block[kBlock] = {};
        unsigned length = 0;
        if (key.size() > kBlock) {
            digestTwo(md, nullptr, 0, key, block, &length);
        } else {
            std::memcpy(block, key.data(), key.size());
        }
        unsigned char pad[kBlock];
        for (size_t i = 0; i < kBlock; ++i) pad[i] = block[i] ^ 0x36;
        unsigned char inner[EVP_MAX_MD_SIZE];
        digestTwo(md, pad, kBlock, data, inner, &length);
        for (size_t i = 0; i < kBlock; ++i) pad[i] = block[i] ^ 0x5c;
        digestTwo(md, pad, kBlock, std::string_view(reinterpret_cast<const char*>(inner), length), out, &length);
    }
    void digestTwo(const EVP_MD* md, const unsigned char* prefix, size_t prefixLength, std::string_view data,
                   unsigned char* out, unsigned* length) {
        EVP_DigestInit_ex2(mdCtx_, md, nullptr);
        EVP_DigestUpdate(mdCtx_, prefix, prefixLength);
        EVP_DigestUpdate(mdCtx_, data.data(), data.size());
        EVP_DigestFinal_ex(mdCtx_, out, length);
    }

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
