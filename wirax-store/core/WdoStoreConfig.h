#pragma once

#include <memory>
#include <string>

#include "wirax-store/core/WdoOptions.h"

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
    // absent.
    virtual std::shared_ptr<std::string> getCacheKey() { return cacheKey_; }
    void setCacheKey(std::shared_ptr<std::string> key) { cacheKey_ = std::move(key); }

protected:
    std::shared_ptr<std::string> cacheKey_;
};
