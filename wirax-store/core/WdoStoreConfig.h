#pragma once

#include <memory>
#include <string>

#include "wirax-store/core/WdoLoginUser.h"
#include "wirax-store/core/WdoOptions.h"
#include "wirax-store/core/WdoStoreIdentityMemo.h"

// The configuration of a store: typed options plus the two things the store repository
// asks of every configuration, its store kind and its cache key. The store configurations
// of the two fronts derive from it and answer "WfsStore" and "WdcStore".
//
// A store repository keeps the identity it computed for a configuration object in the
// object (see WdoStoreIdentityMemo) and computes it again only when the stamp changed: a
// set* of an option, an assignment, load, setCacheKey, or storeUri, loginUser or the login
// user's name pointing to another object. A configuration is filled before it is handed
// to a repository; a change made in place afterwards (through getAll or find, inside the
// texts and user it points to, or in a derived class's own members) keeps the identity
// computed before it.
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

    // What an identity computed from this configuration depends on, as far as it can be
    // seen without reading the values.
    WdoStoreIdentityMemo::Stamp identityStamp() const {
        return {getRevision(), storeUri.get(), loginUser.get(), loginUser ? loginUser->userName.get() : nullptr,
                cacheKey_.get()};
    }
    WdoStoreIdentityMemo& identityMemo() { return identityMemo_; }

    // The URI of the store to open and the user to open it for; either may be absent.
    std::shared_ptr<std::string> storeUri;
    std::shared_ptr<WdoLoginUser> loginUser;

protected:
    std::shared_ptr<std::string> cacheKey_;

private:
    WdoStoreIdentityMemo identityMemo_;
};
