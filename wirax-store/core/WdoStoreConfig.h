#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-store/core/WdoOptions.h"

class WdoLoginUser;

// The configuration of a store: typed options plus the two things the store repository
// asks of every configuration, its store kind and its cache key. The store configurations
// of the two fronts derive from it and answer "WfsStore" and "WdcStore".
class WdoStoreConfig : public WdoOptions {
public:
    WdoStoreConfig() = default;
    ~WdoStoreConfig() override = default;

    void configure() override {}
    // The name of the store kind that serves this configuration.
    virtual const char* type() { return "WdoStore"; }
    // The text from which a store kind builds the identity of this configuration; may be
    // absent. The base gives the one set with setCacheKey, else the store URI.
    virtual std::shared_ptr<std::string> getCacheKey() { return cacheKey_ ? cacheKey_ : storeUri; }
    void setCacheKey(std::shared_ptr<std::string> key) { cacheKey_ = std::move(key); }

    // The 64-bit hash of every key and value, in key order, that the store kinds put in
    // their cache keys: two configurations with the same settings share a store. 0 when
    // there are none. Stable across runs (no per-process seed).
    static uint64_t hashOptions(const ValueMap& values);
    // The string hash under hashOptions (a MurmurHash2 variant over little-endian words).
    static uint64_t hashText(const std::string& text);

    // The URI of the store to open and the user to open it for; either may be absent.
    std::shared_ptr<std::string> storeUri;
    std::shared_ptr<WdoLoginUser> loginUser;

protected:
    std::shared_ptr<std::string> cacheKey_;
};
