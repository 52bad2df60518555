#include "wirax-store/core/WdoStoreConfig.h"

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomUtil.h"
#include "wirax-store/core/WdoHandleCtx.h"

uint64_t WdoStoreConfig::hashText(const std::string& text) {
    constexpr uint64_t m = 0xc6a4a7935bd1e995ULL;
    const size_t n = text.size();
    uint64_t h = 0xc70f6907ULL ^ (static_cast<uint64_t>(n) * m);
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w = 0;
        // Bytes are assembled from the highest index down, giving a little-endian word on any
        // host, so the hash does not depend on the machine.
        for (int b = 7; b >= 0; --b) w = (w << 8) | p[i + b];
        w *= m;
        w = (w ^ (w >> 47)) * m;
        h = (h ^ w) * m;
    }
    // The last one to seven bytes form a shorter word: 11 bytes make one full word and a 3-byte
    // tail.
    if (i < n) {
        uint64_t tail = 0;
        for (size_t b = n; b > i; --b) tail = (tail << 8) | p[b - 1];
        h = (h ^ tail) * m;
    }
    h = (h ^ (h >> 47)) * m;
    h ^= h >> 47;
    return h;
}

uint64_t WdoStoreConfig::hashOptions(const ValueMap& values) {
    uint64_t seed = 0;
    // Mixing in the running seed makes the result depend on order, so swapping a key with its
    // value changes the hash.
    auto combine = [&seed](uint64_t x) { seed ^= x + 0x9e3779b9ULL + (seed << 6) + (seed >> 2); };
    for (const auto& [key, value] : values) {
        combine(hashText(key));
        combine(hashText(value));
    }
    return seed;
}

// With 8 processors this gives 16, with 64 it gives 64.
int32_t WdoStoreConfig::getDefaultConcurrency() {
    const int64_t cpus = WcomUtil::getAvailableCpus();
    return static_cast<int32_t>(cpus > 16 ? cpus : 16);
}

int32_t WdoStoreConfig::resolveDefault(int32_t value) {
    if (value == kDefaultCpus) {
        return static_cast<int32_t>(WcomUtil::getAvailableCpus());
    }
    return value == kDefaultConcurrency ? getDefaultConcurrency() : value;
}

bool WdoStoreConfig::isOtherScope(const std::string& key, const std::string& root, const std::string& ownPrefix) {
    // With root "fs.kvy.bucket." and own prefix "fs.kvy.bucket.a.", the key "fs.kvy.bucket.b.x" is
    // another scope's and "fs.kvy.bucket.a.x" is not. An empty root has to be excluded because
    // every key starts with it.
    return !root.empty() && key.starts_with(root) && !key.starts_with(ownPrefix);
}

void WdoStoreConfig::warnOtherScopes(const std::string& root, const std::string& ownPrefix, const ScopeCheck& check) {
    for (const auto& [key, value] : getAll()) {
        // A key that repeats one written in another spelling is judged, and named, as written.
        if (!isOtherScope(key, root, ownPrefix) || repeatsAnotherSpelling(key)) {
            continue;
        }
        const std::string named = "\"" + key + "\"";
        // For "fs.kvy.bucket.a.b.c" the scopes tried are "a", then "a.b". A dot ending the key is
        // not tried, since no setting name follows it.
        for (size_t dot = key.find('.', root.size()); dot != std::string::npos && dot + 1 < key.size();
             dot = key.find('.', dot + 1)) {
            const std::string refusal = check(key.substr(root.size(), dot - root.size()), key, value);
            if (refusal.find(named) != std::string::npos) {
                LOG(WARNING) << refusal << " This setting of another namespace or bucket is not used here.";
                break;
            }
        }
    }
}

void WdoStoreConfig::checkShadowedSpellings(const std::shared_ptr<WdoHandleCtx>& ctx, const std::string& scope,
                                            const ScopeCheck& check) {
    for (const auto& descriptor : getDescriptors()) {
        if (!descriptor) {
            continue;
        }
        bool used = false;
        // If only the second and third spellings are set, the second counts as used and the third
        // is checked.
        for (const auto& spelling : spellingsOf(descriptor->key)) {
            const auto it = getAll().find(spelling);
            if (it == getAll().end()) {
                continue;
            }
            if (!used) {
                used = true;  // the spelling find() answers with: load() judged it
                continue;
            }
            if (repeatsAnotherSpelling(spelling)) {
                continue;
            }
            const std::string refusal = check(scope, spelling, it->second);
            if (refusal.find("\"" + spelling + "\"") != std::string::npos) {
                // The context is dereferenced without a test, so callers must pass one.
                ctx->setError(WdoCode::OptionParseError, std::make_shared<std::string>(refusal));
                return;
            }
        }
    }
}
