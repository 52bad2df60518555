#include "wfs-common-nextarch/core/util/WfsDigest.h"

#include <openssl/crypto.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

EVP_MD_CTX* digestThreadCtx() {
    thread_local std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    return ctx.get();
}

// digest(prefix || data) into out.
bool digestTwo(const EVP_MD* md, const unsigned char* prefix, size_t prefixLength, std::string_view data,
               unsigned char* out, unsigned* outLength) {
    EVP_MD_CTX* ctx = digestThreadCtx();
    return md != nullptr && ctx != nullptr && EVP_DigestInit_ex2(ctx, md, nullptr) == 1 &&
           EVP_DigestUpdate(ctx, prefix, prefixLength) == 1 && EVP_DigestUpdate(ctx, data.data(), data.size()) == 1 &&
           EVP_DigestFinal_ex(ctx, out, outLength) == 1;
}

// Whether two short texts are the same, compared in words in line: a signing looks its key
// up by six texts of a few bytes each, where a call to a general compare costs more than the
// compare.
inline bool sameText(const std::string& kept, std::string_view given) {
    const size_t size = kept.size();
    if (size != given.size()) return false;
    const char* a = kept.data();
    const char* b = given.data();
    auto equalAt = [a, b]<typename Word>(size_t at, Word) {
        Word x;
        Word y;
        std::memcpy(&x, a + at, sizeof(Word));
        std::memcpy(&y, b + at, sizeof(Word));
        return x == y;
    };
    if (size >= 8) {
        for (size_t i = 0; i + 8 <= size; i += 8) {
            if (!equalAt(i, uint64_t{})) return false;
        }
        return equalAt(size - 8, uint64_t{});
    }
    if (size >= 4) return equalAt(0, uint32_t{}) && equalAt(size - 4, uint32_t{});
    for (size_t i = 0; i < size; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// A V4 key the thread derived, with what it was derived from, field by field (compared
// field by field, so no two different field lists match one entry). The secret is kept only
// in memory, as the credentials themselves are, and wiped when the entry is replaced.
struct V4KeyEntry {
    std::string prefix, secret, day, region, service, terminator;
    std::string key;

    bool matches(std::string_view p, std::string_view s, std::string_view d, std::string_view r, std::string_view v,
                 std::string_view t) const {
        return !key.empty() && sameText(day, d) && sameText(secret, s) && sameText(region, r) && sameText(service, v) &&
               sameText(prefix, p) && sameText(terminator, t);
    }
};

constexpr size_t kV4KeysPerThread = 4;

struct V4KeyCache {
    std::array<V4KeyEntry, kV4KeysPerThread> entries;
    size_t last = 0;  // the entry found or made last: most signings ask for it again
    size_t next = 0;
    ~V4KeyCache() {
        for (auto& entry : entries) {
            OPENSSL_cleanse(entry.secret.data(), entry.secret.size());
            OPENSSL_cleanse(entry.key.data(), entry.key.size());
        }
    }
};

}  // namespace

const EVP_MD* WfsDigest::algorithm(Kind kind) {
    static EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    static EVP_MD* const sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    switch (kind) {
        case Kind::MD5:
            return md5;
        case Kind::SHA1:
            return sha1;
        case Kind::SHA256:
            return sha256;
    }
    return nullptr;
}

bool WfsDigest::digest(Kind kind, std::string_view data, unsigned char* out, unsigned* length) {
    return digestTwo(algorithm(kind), nullptr, 0, data, out, length);
}

bool WfsDigest::hmac(Kind kind, std::string_view data, std::string_view key, unsigned char* out, unsigned* length) {
    // HMAC (RFC 2104): H((K ^ opad) || H((K ^ ipad) || data)), K padded to the block size.
    if (kind == Kind::MD5) return false;
    const EVP_MD* md = algorithm(kind);
    constexpr size_t kBlock = 64;  // the block size of SHA-1 and SHA-256
    // The padded key is XOR'd with ipad for the inner digest and turned into the key XOR'd
    // with opad in place: one block holds the key, and one wipe clears it.
    unsigned char pad[kBlock] = {};
    unsigned innerLength = 0;
    if (key.size() > kBlock) {
        if (!digestTwo(md, nullptr, 0, key, pad, &innerLength)) {
            OPENSSL_cleanse(pad, sizeof(pad));
            return false;
        }
    } else {
        std::memcpy(pad, key.data(), key.size());
    }
    for (size_t i = 0; i < kBlock; ++i) pad[i] ^= 0x36;
    unsigned char inner[EVP_MAX_MD_SIZE];
    const bool ok = digestTwo(md, pad, kBlock, data, inner, &innerLength);
    for (size_t i = 0; ok && i < kBlock; ++i) pad[i] ^= 0x36 ^ 0x5c;
    const bool done = ok && digestTwo(md, pad, kBlock,
                                      std::string_view(reinterpret_cast<const char*>(inner), innerLength), out, length);
    OPENSSL_cleanse(pad, sizeof(pad));
    return done;
}

std::string WfsDigest::digest(Kind kind, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (!digest(kind, data, out, &length)) return {};
    return std::string(reinterpret_cast<const char*>(out), length);
}

std::string WfsDigest::hmac(Kind kind, std::string_view data, std::string_view key) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (!hmac(kind, data, key, out, &length)) return {};
    return std::string(reinterpret_cast<const char*>(out), length);
}

const std::string& WfsDigest::v4SigningKey(std::string_view prefix, std::string_view secret, std::string_view day,
                                           std::string_view region, std::string_view service,
                                           std::string_view terminator) {
    thread_local V4KeyCache cache;
    if (cache.entries[cache.last].matches(prefix, secret, day, region, service, terminator)) {
        return cache.entries[cache.last].key;
    }
    for (size_t i = 0; i < kV4KeysPerThread; ++i) {
        if (cache.entries[i].matches(prefix, secret, day, region, service, terminator)) {
            cache.last = i;
            return cache.entries[i].key;
        }
    }
    std::string firstKey;
    firstKey.reserve(prefix.size() + secret.size());
    firstKey.append(prefix).append(secret);
    std::string key = hmac(Kind::SHA256, day, firstKey);
    OPENSSL_cleanse(firstKey.data(), firstKey.size());
    if (!key.empty()) key = hmac(Kind::SHA256, region, key);
    if (!key.empty()) key = hmac(Kind::SHA256, service, key);
    if (!key.empty()) key = hmac(Kind::SHA256, terminator, key);
    if (key.empty()) {
        static const std::string failed;
        return failed;  // a failure is never kept
    }
    V4KeyEntry& slot = cache.entries[cache.next];
    cache.last = cache.next;
    cache.next = (cache.next + 1) % kV4KeysPerThread;
    OPENSSL_cleanse(slot.secret.data(), slot.secret.size());
    OPENSSL_cleanse(slot.key.data(), slot.key.size());
    slot.prefix.assign(prefix);
    slot.secret.assign(secret);
    slot.day.assign(day);
    slot.region.assign(region);
    slot.service.assign(service);
    slot.terminator.assign(terminator);
    slot.key = std::move(key);
    return slot.key;
}
