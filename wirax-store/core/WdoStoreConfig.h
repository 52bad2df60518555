#pragma once

#include <map>
#include <memory>
#include <string>

// The configuration of a store: a string map of options plus the two things the store
// repository asks of every configuration, its store kind and its cache key. The store
// configurations of the two fronts derive from it and answer "WfsStore" and "WdcStore".
//
// This is the interface the repository is built against; the typed options it will
// derive from take over the string map when they are in place.
class WdoStoreConfig {
public:
    WdoStoreConfig() = default;
    virtual ~WdoStoreConfig() = default;

    // The name of the store kind that serves this configuration.
    virtual const char* type() { return "WdoStore"; }
    // The text from which a store kind builds the identity of this configuration; may be
    // absent.
    virtual std::shared_ptr<std::string> getCacheKey() { return cacheKey_; }
    void setCacheKey(std::shared_ptr<std::string> key) { cacheKey_ = std::move(key); }

    void setString(const std::string& key, const std::string& value) { options_[key] = value; }
    std::string getString(const std::string& key, const std::string& defaultValue) const {
        const auto it = options_.find(key);
        return it == options_.end() ? defaultValue : it->second;
    }
    bool contains(const std::string& key) const { return options_.count(key) != 0; }
    const std::map<std::string, std::string>& getAll() const { return options_; }

protected:
    std::shared_ptr<std::string> cacheKey_;
    std::map<std::string, std::string> options_;
};
