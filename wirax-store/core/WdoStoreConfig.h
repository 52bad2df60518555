#pragma once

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

    // The URI of the store to open and the user to open it for; either may be absent.
    std::shared_ptr<std::string> storeUri;
    std::shared_ptr<WdoLoginUser> loginUser;

protected:
    std::shared_ptr<std::string> cacheKey_;
};
