#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "wirax-store/core/WdoLoginUser.h"
#include "wirax-store/core/WdoOptions.h"
#include "wirax-store/core/WdoStoreIdentityMemo.h"

class WdoHandleCtx;

// One row of a store configuration's key table: the relative key, the member of Config it
// binds, the default (for a text key a C string; for an int32 key also one of the
// stand-ins of WdoStoreConfig) and the checker the loaded value must pass, if any (int32,
// int64 and text keys only).
template <class Config, class T, class Default = T>
struct WdoConfigKey {
    const char* key;
    T Config::*member;
    Default defaultValue;
    void (*checker)(std::shared_ptr<WdoHandleCtx>&, std::string, T) = nullptr;
};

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
    // The 64-bit hash of every key and value, in key order, that the store kinds put in
    // their cache keys: two configurations with the same settings share a store. 0 when
    // there are none. Stable across runs (no per-process seed).
    static uint64_t hashOptions(const ValueMap& values);
    // The string hash under hashOptions (a MurmurHash2 variant over little-endian words).
    static uint64_t hashText(const std::string& text);

    // Stand-ins an int32 key may give as its default, replaced when the keys are set up:
    // the usable processor count, and getDefaultConcurrency().
    static constexpr int32_t kDefaultCpus = std::numeric_limits<int32_t>::min();
    static constexpr int32_t kDefaultConcurrency = std::numeric_limits<int32_t>::min() + 1;
    // The larger of the usable processor count and 16.
    static int32_t getDefaultConcurrency();

    // Whether `key` is a key of another namespace or bucket than this configuration's: under
    // `root` ("fs.tqr.namespace.", "fs.kvy.bucket.") but not under `ownPrefix` (the root
    // followed by this configuration's own name and a dot). Such a key is never this
    // configuration's to refuse.
    static bool isOtherScope(const std::string& key, const std::string& root, const std::string& ownPrefix);

    // The URI of the store to open and the user to open it for; either may be absent.
    std::shared_ptr<std::string> storeUri;
    std::shared_ptr<WdoLoginUser> loginUser;

protected:
    // Binds every row of a key table, in the table's order (configure()).
    template <class Config, class T, class Default, size_t N>
    void setupKeys(const WdoConfigKey<Config, T, Default> (&rows)[N]) {
        auto& self = static_cast<Config&>(*this);
        for (const auto& row : rows) {
            T* member = &(self.*row.member);
            if constexpr (std::is_same_v<T, bool>) {
                setupBoolOption(member, row.key, row.defaultValue);
            } else if constexpr (std::is_same_v<T, double>) {
                setupDoubleOption(member, row.key, row.defaultValue);
            } else if constexpr (std::is_same_v<T, int32_t>) {
                const int32_t value = resolveDefault(row.defaultValue);
                row.checker ? setupInt32Option(member, row.key, value, row.checker)
                            : setupInt32Option(member, row.key, value);
            } else if constexpr (std::is_same_v<T, int64_t>) {
                row.checker ? setupInt64Option(member, row.key, row.defaultValue, row.checker)
                            : setupInt64Option(member, row.key, row.defaultValue);
            } else {
                static_assert(std::is_same_v<T, std::string>, "a key of an option type");
                row.checker ? setupStringOption(member, row.key, row.defaultValue, row.checker)
                            : setupStringOption(member, row.key, row.defaultValue);
            }
        }
    }

    // What a configuration of the same kind, loaded for `scope` with `key` = `value` as its
    // only setting, says of it: its refusal ("Invalid configure item: ..."), or empty.
    using ScopeCheck =
        std::function<std::string(const std::string& scope, const std::string& key, const std::string& value)>;
    // Checks every key of another scope (isOtherScope) by the rule of that scope, which is
    // this one's rule, and logs each refused key as a warning that names it: a bad value of
    // another namespace or bucket is reported, never fails the load of this one. A scope name
    // may hold dots, so each way of reading the key as scope and setting is tried, shortest
    // scope first, and the first refusal that names the key is the one reported.
    void warnOtherScopes(const std::string& root, const std::string& ownPrefix, const ScopeCheck& check);

    // The keys `key` may be written under, in the order find() tries them: the first one set
    // is the one used. The base knows one spelling.
    virtual std::vector<std::string> spellingsOf(const std::string& key) const { return {key}; }
    // Checks every spelling of a setting that find() passes over because an earlier one is
    // set (the scoped or prefixed form wins), by the rule of that setting: `check` loads a
    // configuration of this scope, `scope`, with that key alone. The first refusal that
    // names the key ends the load with it, so that no value written in the file is dropped
    // without a word. A key that only repeats another spelling's value is judged as written.
    void checkShadowedSpellings(const std::shared_ptr<WdoHandleCtx>& ctx, const std::string& scope,
                                const ScopeCheck& check);

    std::shared_ptr<std::string> cacheKey_;

private:
    static int32_t resolveDefault(int32_t value);

    WdoStoreIdentityMemo identityMemo_;
};
