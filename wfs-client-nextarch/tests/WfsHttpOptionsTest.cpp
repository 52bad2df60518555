// Per-request namespace options: which settings give a namespace client of their own (the
// cache key), and what the call base copies into a request.
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"
#include "wirax-store/core/http/WdoCacheKeyMemo.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;
// Gives a new string object on each call, so two records built from the same text hold equal
// contents behind different pointers.
StringPtr optStr(const std::string& text) { return std::make_shared<std::string>(text); }

// Applies the change to a new record with endpoint "e" and keys "ak" and "sk" before its first key
// is asked for, and returns the key's text. Two results can therefore differ only through the
// change.
std::string keyOf(const std::function<void(WfsHttpOptions&)>& change) {
    WfsHttpOptions options(optStr("e"),
                           std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(optStr("ak"), optStr("sk")));
    change(options);
    return *options.getCacheKey();
}

TEST(WfsHttpOptionsTest, NewRecordDefaults) {
    WfsHttpOptions options;
    EXPECT_TRUE(options.isUseNewClientVersion());
    EXPECT_FALSE(options.isSecondLevelDomain());
    EXPECT_FALSE(options.getEnableMd5());
    EXPECT_FALSE(options.getEnableCrc64());
    EXPECT_EQ(*options.getEndpoint(), "");
    EXPECT_FALSE(options.getCredentialProviderOptions());
    EXPECT_EQ(options.type(), "WfsHttpClient");
    // The comparison with position 0 is a prefix test, which leaves the rest of the key open. An
    // empty endpoint shows as nothing between the first two colons.
    const auto key = *options.getCacheKey();
    EXPECT_EQ(key.rfind("ENDPOINT::V4;EMPTY_CREDENTIAL", 0), 0u) << key;
    // A null endpoint is written as "<null>" where an empty one leaves the place blank, so the two
    // cases get different keys.
    WfsHttpOptions noEndpoint(nullptr, nullptr);
    EXPECT_EQ(noEndpoint.getCacheKey()->rfind("ENDPOINT:<null>", 0), 0u);
}

// Each setting is applied alone to the same starting record and compared with the unchanged one. A
// setting that the client is built from but that is absent from the key would let two differently
// configured callers share one client.
TEST(WfsHttpOptionsTest, CacheKeyFollowsWhatTheClientIsBuiltFrom) {
    const auto base = keyOf([](WfsHttpOptions&) {});
    // Settings that give another client.
    const std::function<void(WfsHttpOptions&)> apart[] = {
        [](WfsHttpOptions& o) { o.setEndpoint(optStr("f")); },
        [](WfsHttpOptions& o) { o.setHttpAddress(optStr("a,b")); },
        [](WfsHttpOptions& o) { o.setEnableHttps(true); },
        [](WfsHttpOptions& o) { o.setEnableCrc64(true); },
        [](WfsHttpOptions& o) { o.setEnableMd5(true); },
        [](WfsHttpOptions& o) { o.setSignerVersion(1); },
        [](WfsHttpOptions& o) { o.setSecondLevelDomain(true); },
        [](WfsHttpOptions& o) { o.setTenant(optStr("t")); },
        [](WfsHttpOptions& o) { o.setCredentialProviderOptions(nullptr); },
        [](WfsHttpOptions& o) {
            o.setCredentialProviderOptions(
                std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(optStr("ak2"), optStr("sk")));
        },
        [](WfsHttpOptions& o) { o.setString("WDO_CALLER_CONTEXT_OPTS_CONTEXT", "c1"); },
        [](WfsHttpOptions& o) { o.setRetryCount(9); },
        [](WfsHttpOptions& o) { o.setHttpLib(WDO_HTTP_LIB_CURL); },
    };
    // The index is printed on failure because a lambda has no name to show. The keys are compared
    // with the base only, not with one another.
    for (size_t i = 0; i < std::size(apart); ++i) EXPECT_NE(keyOf(apart[i]), base) << i;
    // Settings that share one client: the request carries them, or nothing reads them.
    const std::function<void(WfsHttpOptions&)> shared[] = {
        [](WfsHttpOptions& o) { o.setTimeout(180000); },
        [](WfsHttpOptions& o) { o.setRegion(optStr("r")); },
        [](WfsHttpOptions& o) { o.setBucket(optStr("b")); },
        [](WfsHttpOptions& o) { o.setRequestUser(optStr("u")); },
        [](WfsHttpOptions& o) { o.setSecondaryEndpoint(optStr("s")); },
        [](WfsHttpOptions& o) { o.setSignerVersion(4); },
        [](WfsHttpOptions& o) { o.setTenant(optStr("")); },
        [](WfsHttpOptions& o) { o.setHttpAddress(optStr("")); },
    };
    // Signer version 4, an empty tenant and an empty address list equal the base key, so they
    // count the same as leaving these settings alone.
    for (size_t i = 0; i < std::size(shared); ++i) EXPECT_EQ(keyOf(shared[i]), base) << i;
    // Versions 1 and 5 share a key, and version 1 was shown above to differ from the base, so 5
    // differs from it as well.
    EXPECT_EQ(keyOf([](WfsHttpOptions& o) { o.setSignerVersion(1); }),
              keyOf([](WfsHttpOptions& o) { o.setSignerVersion(5); }));
}

// Every request asks for the key; it is built once per distinct set of inputs on a thread,
// also across records (each operation has a record of its own), and a change made behind
// the setters (a shared text changed in place, the property map written directly, the
// credentials changed) still gives the new key.
TEST(WfsHttpOptionsTest, CacheKeyIsBuiltOncePerInputsAndFollowsChangesBehindTheSetters) {
    // Keeps its own pointers to the endpoint and the provider handed to the options, so that a
    // change can write into them without a setter. The options must stay the last member: members
    // are initialised in order of declaration, and this one reads the other two.
    struct Record {
        StringPtr endpoint = optStr("e");
        std::shared_ptr<WdoAuthSimpleCredentialsProviderOptions> provider =
            std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(optStr("ak"), optStr("sk"));
        WfsHttpOptions options{endpoint, provider};
    };
    Record first;
    Record second;
    const auto key = first.options.getCacheKey();
    // Read after the first key was built, so that the counter must stand still for the repeat on
    // the first record and for the second record.
    const uint64_t built = WdoCacheKeyMemo::builtOnThisThread();
    // These compare pointers, not texts: the second record must get the very key object that the
    // first one got.
    EXPECT_EQ(first.options.getCacheKey(), key);
    EXPECT_EQ(second.options.getCacheKey(), key);
    EXPECT_EQ(WdoCacheKeyMemo::builtOnThisThread(), built);

    // The first five go round the setters of the options. Where a text is overwritten in place its
    // pointer stays the same, so a memo that compared pointers alone would return the old key. The
    // last one uses a setter, as the ordinary case.
    const std::function<void(Record&)> changes[] = {
        [](Record& r) { *r.endpoint = std::string("f"); },
        [](Record& r) { r.options.getAll()["WDO_CALLER_CONTEXT_OPTS_CONTEXT"] = "c1"; },
        [](Record& r) { *r.provider->credentials->accessKeySecret = "sk2"; },
        [](Record& r) { r.provider->credentials->securityToken = optStr("token"); },
        [](Record& r) { *r.provider->credentials->accessKeyId = "ak2"; },
        [](Record& r) { r.options.setRetryCount(9); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        Record changed;
        // Asking for a key before the change gives the memo something stale to return. The text is
        // copied so that it can be compared later.
        const std::string before = *changed.options.getCacheKey();
        changes[i](changed);
        const std::string after = *changed.options.getCacheKey();
        EXPECT_NE(after, before) << i;
        // The same key as a record changed before its first key.
        Record again;
        // Without this comparison a key that merely differs from the old one would pass, even if
        // it did not match what the new inputs give.
        changes[i](again);
        EXPECT_EQ(*again.options.getCacheKey(), after) << i;
    }
}

TEST(WfsHttpOptionsTest, OperationOptionsCarryCredentialsAndProperties) {
    WfsHttpOptions options;
    auto empty = options.getOperationOptions();
    EXPECT_FALSE(empty->credentialsProviderOptions);
    EXPECT_TRUE(empty->getAll().empty());
    auto credentials = std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(optStr("ak"), optStr("sk"));
    options.setCredentialProviderOptions(credentials);
    options.setString("k", "v");
    auto filled = options.getOperationOptions();
    // Pointer equality: the operation options refer to the same credentials object, not to an
    // equal copy.
    EXPECT_EQ(filled->credentialsProviderOptions, credentials);
    EXPECT_EQ(filled->getString("k", ""), "v");
}

// Sets the request type that a plain request reports as "unknown". The call base is expected to
// send it in the x-kvy-hdfs-extend-field header.
class NamedRequest : public WfsHttpRequest {
public:
    NamedRequest() { requestType = optStr("getFileInfo"); }
};

TEST(WfsHttpBaseCallTest, OptionsReachTheRequest) {
    auto options = std::make_shared<WfsHttpOptions>(optStr("ns.example:80"), nullptr);
    options->setBucket(optStr("b"));
    options->setKvyUser(optStr("kv"));
    options->setNsName(optStr("n"));
    options->setClientAddress(optStr("10.0.0.1"));
    options->setClientName(optStr("client-1"));
    options->setString("WDO_CALLER_CONTEXT_OPTS_CONTEXT", "ctx-1");
    WfsHttpBaseCall call(options);
    auto request = std::make_shared<NamedRequest>();
    call.initRequestWithOptions(request);
    // No option above names a service, so this value comes from the call base or the request
    // itself.
    EXPECT_EQ(*request->getService(), "kvy");
    EXPECT_EQ(*request->getBucket(), "b");
    EXPECT_EQ(*request->getHeader(optStr("x-kvy-dfs-requester")), "kv");
    EXPECT_EQ(*request->getHeader(optStr("x-kvy-dfs-ns")), "n");
    EXPECT_EQ(*request->getHeader(optStr("x-kvy-dfs-source-addr")), "10.0.0.1");
    EXPECT_EQ(*request->getHeader(optStr("x-kvy-hdfs-extend-field")), "getFileInfo");
    EXPECT_EQ(*request->getClientName(), "client-1");
    EXPECT_EQ(*request->getCallerContext(), "ctx-1");
    // The options hold a caller context but no signature for it; null and empty are both accepted
    // as absent.
    auto signature = request->getCallerContextSignature();
    EXPECT_TRUE(!signature || signature->empty());

    // A client name already set on the request wins over "client-1" from the options.
    auto named = std::make_shared<NamedRequest>();
    named->setClientName(optStr("own"));
    call.initRequestWithOptions(named);
    EXPECT_EQ(*named->getClientName(), "own");

    // Null options are allowed: the call then has options and a client service of its own.
    WfsHttpBaseCall defaults(nullptr);
    ASSERT_TRUE(defaults.getCallOptions());
    EXPECT_TRUE(defaults.getClientService());
}

TEST(WfsHttpBaseCallTest, RequestPathsAreCheckedAndNormalised) {
    WfsHttpBaseCall call(nullptr);
    auto handle = std::make_shared<WfsStoreHandleCtx>();
    // The path is rewritten through the shared pointer, so the caller's own string changes: the
    // doubled slash, the "." part and the trailing slash go, which leaves "/a/b/c".
    auto path = optStr("/a//b/./c/");
    call.checkRequestPath(handle, path);
    EXPECT_TRUE(handle->isOk());
    EXPECT_EQ(*path, "/a/b/c");
    auto relative = optStr("a/b");
    call.checkRequestPath(handle, relative);
    EXPECT_EQ(*relative, "a/b");
    // The colon makes the check fail through the handle, and the refused path keeps its text.
    auto invalid = optStr("/a:b/c");
    call.checkRequestPath(handle, invalid);
    EXPECT_FALSE(handle->isOk());
    EXPECT_EQ(*invalid, "/a:b/c");
    StringPtr empty = optStr("");
    // A new handle is needed here because the earlier one already carries the failure of the colon
    // path.
    auto fresh = std::make_shared<WfsStoreHandleCtx>();
    call.checkRequestPath(fresh, empty);
    EXPECT_TRUE(fresh->isOk());
}

}  // namespace
