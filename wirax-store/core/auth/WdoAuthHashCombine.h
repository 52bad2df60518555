#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// One hash-combine step over the standard string hash, as the credential cache keys use
// it: seed ^= h + 0x9e3779b9 + (seed << 6) + (seed >> 2), unsigned 64-bit. The keys are only
// compared within one process, so the hash need not be stable across runs.
inline uint64_t wdoAuthHashCombine(uint64_t seed, const std::string& text) {
    const uint64_t h = std::hash<std::string>{}(text);
    return seed ^ (h + 0x9e3779b9ULL + (seed << 6) + (seed >> 2));
}

// The secret-and-token part of a key: never the secret itself.
inline uint64_t wdoAuthSecretHash(const std::shared_ptr<std::string>& secret,
                                  const std::shared_ptr<std::string>& token) {
    uint64_t seed = wdoAuthHashCombine(0, secret ? *secret : std::string());
    return wdoAuthHashCombine(seed, token ? *token : std::string());
}
