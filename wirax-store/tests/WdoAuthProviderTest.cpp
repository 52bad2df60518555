#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/tests/LogCapture.h"
#include "wirax-store/core/WdoBuiltinKinds.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProvider.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"
#include "wirax-store/core/auth/WdoAuthStsCredentialsProvider.h"
#include "wirax-store/core/auth/WdoCloudAuthService.h"
#include "wirax-store/core/auth/WdoTavlonMetaClient.h"

namespace {

std::shared_ptr<std::string> provText(const std::string& text) { return std::make_shared<std::string>(text); }

// A scripted credential source behind a plugin name: each fetch takes the next answer;
// the last answer repeats.
struct ScriptedSource {
    struct Answer {
        int code = 0;  // error code set on the context, 0 for none
        std::string id;
        std::string secret;
        std::string token;
        int64_t updatedTime = 0;
        bool null = false;
    };
    static Answer failure(int code) {
        Answer a;
        a.code = code;
        return a;
    }
    std::mutex mutex;
    std::vector<Answer> answers;
    std::atomic<int> calls{0};
    std::vector<bool> forceFlags;
    std::vector<std::string> currentIds;
    std::string name;  // the plugin name it is registered under

    // The provider string naming this source, with an optional "?k=v" tail.
    std::string provider(const std::string& query = "") const { return "provider://" + name + query; }

    void set(std::vector<Answer> next) {
        std::lock_guard<std::mutex> lock(mutex);
        answers = std::move(next);
        calls = 0;
        forceFlags.clear();
        currentIds.clear();
    }
};

// Plugins stay registered until exit and the first registration under a name wins, so
// every source gets a name of its own (base plus a serial number): a test run again in
// the same process must reach the source it made, not the one of its earlier run.
std::shared_ptr<ScriptedSource> scriptedSource(const std::string& base) {
    static std::atomic<int> serial{0};
    auto source = std::make_shared<ScriptedSource>();
    source->name = base + "-" + std::to_string(++serial);
    WdoTavlonMetaClient::registerPlugin(
        source->name, [source](std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoAuthStsCredentialsProviderOptions>,
                               std::shared_ptr<WdoAuthCredentials> current, bool force) {
            std::lock_guard<std::mutex> lock(source->mutex);
            const int n = source->calls++;
            source->forceFlags.push_back(force);
            source->currentIds.push_back(current ? *current->accessKeyId : "<none>");
            const auto& a = source->answers[std::min<size_t>(n, source->answers.size() - 1)];
            if (a.code != 0) {
                ctx->setError(a.code, "scripted failure");
                return std::shared_ptr<WdoAuthCredentials>();
            }
            if (a.null) {
                return std::shared_ptr<WdoAuthCredentials>();
            }
            return std::make_shared<WdoAuthCredentials>(provText(a.id), provText(a.secret), provText(a.token),
                                                        a.updatedTime);
        });
    return source;
}

std::shared_ptr<WdoAuthCredentialsOptions> forced(int64_t interval) {
    auto options = std::make_shared<WdoAuthCredentialsOptions>();
    options->forceUpdate = true;
    options->intervalMillis = interval;
    return options;
}

// A refresh forced because a service refused `refused` with a 403.
std::shared_ptr<WdoAuthCredentialsOptions> refusing(std::shared_ptr<WdoAuthCredentials> refused) {
    auto options = forced(60000);
    options->refusedCredentials = std::move(refused);
    return options;
}

}  // namespace

class WdoAuthProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        WdoBuiltinKinds::registerAll();
        WdoAuthStsCredentialsProvider::setRetryPauseUnitMillis(1);
    }
    void TearDown() override { WdoAuthStsCredentialsProvider::setRetryPauseUnitMillis(1000); }

    std::shared_ptr<WdoAuthCredentialsProvider> makeProvider(const std::string& providerString,
                                                             std::shared_ptr<WdoHandleCtx> ctx) {
        auto options =
            std::make_shared<WdoAuthStsCredentialsProviderOptions>(provText(providerString), provText("JSON"));
        return WdoAuthStsCredentialsProvider::create(ctx, options);
    }
};

TEST_F(WdoAuthProviderTest, FirstFetchThenCacheThenIntervalBoundRefresh) {
    auto source = scriptedSource("prov-cache");
    const int64_t now = CommonTimer::currentTimeMillis();
    source->set({{0, "id1", "sk1", "t1", now}, {0, "id2", "sk2", "t2", now}});
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto provider = makeProvider(source->provider(), ctx);
    ASSERT_TRUE(ctx->isOk());
    EXPECT_EQ(source->calls.load(), 1);

    auto creds = provider->getCredentials(ctx, nullptr);
    ASSERT_TRUE(creds);
    EXPECT_EQ(*creds->accessKeyId, "id1");
    EXPECT_EQ(source->calls.load(), 1);  // cache hit

    // A service rejected the held token moments after it was fetched: the forced refresh
    // still reaches the source, with the current keys and the force flag, and hands out
    // the new record, not the rejected one.
    creds = provider->getCredentials(ctx, forced(60000));
    ASSERT_TRUE(ctx->isOk());
    ASSERT_TRUE(creds);
    EXPECT_EQ(*creds->accessKeyId, "id2");
    // Every call appends one force flag and one key id: the count guards the back() below.
    ASSERT_EQ(source->calls.load(), 2);
    EXPECT_TRUE(source->forceFlags.back());
    EXPECT_EQ(source->currentIds.back(), "id1");

    // Forced again within the interval of that forced fetch, with no refused keys named:
    // throttled, the held record.
    source->set({{0, "id3", "sk3", "t3", now}});
    creds = provider->getCredentials(ctx, forced(60000));
    ASSERT_TRUE(creds);
    EXPECT_EQ(*creds->accessKeyId, "id2");
    EXPECT_EQ(source->calls.load(), 0);

    // Interval 0: the source is asked every time.
    creds = provider->getCredentials(ctx, forced(0));
    ASSERT_TRUE(ctx->isOk());
    ASSERT_TRUE(creds);
    EXPECT_EQ(*creds->accessKeyId, "id3");
    ASSERT_EQ(source->calls.load(), 1);
    EXPECT_EQ(source->currentIds.back(), "id2");
}

// A 403 of the held keys is cured only by the source, however recently a forced refresh asked
// it; a 403 of keys the provider has replaced since gets the held ones, without asking again.
TEST_F(WdoAuthProviderTest, ARefreshForcedByARefusalOfTheHeldKeysAsksTheSourceWhateverTheInterval) {
    auto source = scriptedSource("prov-refused");
    const int64_t now = CommonTimer::currentTimeMillis();
    source->set({{0, "id1", "sk1", "t1", now}, {0, "id2", "sk2", "t2", now}, {0, "id3", "sk3", "t3", now}});
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto provider = makeProvider(source->provider(), ctx);
    ASSERT_TRUE(ctx->isOk());
    auto first = provider->getCredentials(ctx, nullptr);
    ASSERT_TRUE(first);
    // A forced refresh moments ago, with no refusal behind it.
    auto second = provider->getCredentials(ctx, forced(60000));
    ASSERT_TRUE(second);
    ASSERT_EQ(*second->accessKeyId, "id2");
    ASSERT_EQ(source->calls.load(), 2);

    auto third = provider->getCredentials(ctx, refusing(second));
    ASSERT_TRUE(ctx->isOk());
    ASSERT_TRUE(third);
    EXPECT_EQ(*third->accessKeyId, "id3");
    ASSERT_EQ(source->calls.load(), 3);
    EXPECT_TRUE(source->forceFlags.back());
    EXPECT_EQ(source->currentIds.back(), "id2");

    // Requests signed with the replaced keys, refused after the refresh: the held record.
    for (const auto& stale : {first, second}) {
        auto held = provider->getCredentials(ctx, refusing(stale));
        ASSERT_TRUE(held);
        EXPECT_EQ(*held->accessKeyId, "id3");
    }
    EXPECT_EQ(source->calls.load(), 3);
}

// Requests that run at once and are refused with the same keys take one fetch's outcome: the
// first refresh asks the source and every other gets the keys it fetched, or its failure
// (the source's six attempts made once, not once per request), however the requests overlap.
// The source answers slowly, as a real one does, so that every refresh starts before the
// first ends.
TEST_F(WdoAuthProviderTest, ConcurrentRefusalsOfTheSameKeysTakeOneFetch) {
    static std::atomic<int> serial{0};
    const std::string name = "prov-concurrent-" + std::to_string(++serial);
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto failing = std::make_shared<std::atomic<bool>>(false);
    WdoTavlonMetaClient::registerPlugin(
        name, [calls, failing](std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoAuthStsCredentialsProviderOptions>,
                               std::shared_ptr<WdoAuthCredentials>, bool) {
            const int n = (*calls)++;
            if (n > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (failing->load()) {
                ctx->setError(23005, "the source is down");
                return std::shared_ptr<WdoAuthCredentials>();
            }
            const std::string id = "id" + std::to_string(n + 1);
            return std::make_shared<WdoAuthCredentials>(provText(id), provText("sk-" + id), provText("t-" + id),
                                                        CommonTimer::currentTimeMillis());
        });
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto provider = makeProvider("provider://" + name, ctx);
    ASSERT_TRUE(ctx->isOk());
    auto refused = provider->getCredentials(ctx, nullptr);
    ASSERT_TRUE(refused);
    ASSERT_EQ(calls->load(), 1);

    // Each request's outcome: the key id it got, or its error code.
    const auto refusedAtOnce = [&](const std::shared_ptr<WdoAuthCredentials>& keys) {
        constexpr int kRequests = 8;
        std::vector<std::string> got(kRequests);
        std::vector<std::thread> requests;
        for (int i = 0; i < kRequests; ++i) {
            requests.emplace_back([&, i] {
                auto own = std::make_shared<WdoHandleCtx>();
                auto fresh = provider->getCredentials(own, refusing(keys));
                got[i] = own->isOk() && fresh ? *fresh->accessKeyId : std::to_string(own->getStatus()->code);
            });
        }
        for (auto& request : requests) request.join();
        return got;
    };
    for (const auto& outcome : refusedAtOnce(refused)) EXPECT_EQ(outcome, "id2");
    EXPECT_EQ(calls->load(), 2) << "one fetch for every request refused with the same keys";

    failing->store(true);
    auto held = provider->getCredentials(ctx, nullptr);
    ASSERT_TRUE(held);
    calls->store(0);
    for (const auto& outcome : refusedAtOnce(held)) EXPECT_EQ(outcome, "23005");
    EXPECT_EQ(calls->load(), 6) << "one fetch's attempts for every request refused with the same keys";
}

TEST_F(WdoAuthProviderTest, ForcedRefreshesOfUnstampedRecordsAreNeverThrottled) {
    // Sources that stamp no time (a secrets file) are read again on every forced request.
    auto source = scriptedSource("prov-unstamped");
    source->set({{0, "id1", "sk1", "t1", 0}, {0, "id2", "sk2", "t2", 0}, {0, "id3", "sk3", "t3", 0}});
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto provider = makeProvider(source->provider(), ctx);
    ASSERT_TRUE(ctx->isOk());
    for (const char* expected : {"id2", "id3"}) {
        auto creds = provider->getCredentials(ctx, forced(60000));
        ASSERT_TRUE(creds) << expected;
        EXPECT_EQ(*creds->accessKeyId, expected);
    }
    EXPECT_EQ(source->calls.load(), 3);
}

TEST_F(WdoAuthProviderTest, FailedFirstFetchRetriesSixTimesAndHandsOutNothing) {
    auto source = scriptedSource("prov-fail");
    source->set({ScriptedSource::failure(23005)});
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto provider = makeProvider(source->provider(), ctx);
    EXPECT_EQ(ctx->getStatus()->code, 23005);
    EXPECT_EQ(source->calls.load(), 6);

    // Next request: refresh at once (empty held record), still failing: no record.
    source->set({ScriptedSource::failure(23005)});
    auto creds = provider->getCredentials(ctx, nullptr);
    EXPECT_EQ(creds, nullptr);
    EXPECT_EQ(ctx->getStatus()->code, 23005);
    EXPECT_EQ(source->calls.load(), 6);

    // The source recovers: the next request gets credentials.
    source->set({{0, "id", "sk", "tok", 0}});
    creds = provider->getCredentials(ctx, nullptr);
    ASSERT_TRUE(creds);
    EXPECT_TRUE(ctx->isOk());
    EXPECT_EQ(*creds->accessKeyId, "id");
}

TEST_F(WdoAuthProviderTest, SourceWithoutUsableRecordIsAnError) {
    auto source = scriptedSource("prov-empty");
    source->set({{0, "", "", "", 0, true}});
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto provider = makeProvider(source->provider("?x=1"), ctx);
    EXPECT_EQ(ctx->getStatus()->code, 23005);
    EXPECT_EQ(*ctx->getStatus()->message, "cannot get token from provider " + source->provider());
    auto creds = provider->getCredentials(ctx, forced(0));
    EXPECT_EQ(creds, nullptr);
    EXPECT_EQ(ctx->getStatus()->code, 23005);
}

TEST_F(WdoAuthProviderTest, AccessDeniedAndConfigurationErrorsStopRetries) {
    for (int code : {5002, 1001}) {
        auto source = scriptedSource("prov-final-" + std::to_string(code));
        source->set({ScriptedSource::failure(code)});
        auto ctx = std::make_shared<WdoHandleCtx>();
        auto provider = makeProvider(source->provider(), ctx);
        EXPECT_EQ(ctx->getStatus()->code, code);
        EXPECT_EQ(source->calls.load(), 1) << code;

        // The refresh of the next request stops at once as well.
        source->set({ScriptedSource::failure(code)});
        ctx->clear();
        EXPECT_EQ(provider->getCredentials(ctx, nullptr), nullptr);
        EXPECT_EQ(ctx->getStatus()->code, code);
        EXPECT_EQ(source->calls.load(), 1) << code;
    }
}

TEST_F(WdoAuthProviderTest, ProviderStringsAreShownWithoutUserInfo) {
    const struct {
        const char* provider;
        const char* shown;
    } cases[] = {
        {"http://uid:PW-SECRET@10.0.0.1:8080/creds?ticket=Q", "http://******@10.0.0.1:8080/creds"},
        {"https://uid:PW-SECRET:TOKEN-SECRET@host/c", "https://******@host/c"},
        {"http://host/path@v1?k=PW-SECRET", "http://host/path@v1"},
        {"provider://plug?assume.role.sts.accessKeySecret=PW-SECRET", "provider://plug"},
        {"secrets:///etc/keys/", "secrets:///etc/keys/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WdoAuthStsCredentialsProviderOptions::providerLogText(std::string(c.provider)), c.shown);
        auto options = std::make_shared<WdoAuthStsCredentialsProviderOptions>(provText(c.provider), provText("JSON"));
        EXPECT_EQ(options->getCacheKeyForLog().find("SECRET"), std::string::npos) << c.provider;
    }

    // A source that answers nothing usable: the status text and the log lines name the
    // provider without its login.
    auto source = scriptedSource("uid:PW-SECRET@plug");
    source->set({{0, "", "", "", 0, true}});
    const std::string host = source->name.substr(source->name.find('@') + 1);  // the name after the login
    LogCapture capture;
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto provider = makeProvider(source->provider(), ctx);
    ASSERT_EQ(ctx->getStatus()->code, 23005);
    EXPECT_EQ(*ctx->getStatus()->message, "cannot get token from provider provider://******@" + host);
    ctx->clear();
    EXPECT_EQ(provider->getCredentials(ctx, forced(0)), nullptr);
    EXPECT_EQ(ctx->getStatus()->toString().find("PW-SECRET"), std::string::npos) << ctx->getStatus()->toString();
    EXPECT_NE(capture.text().find("warning|cannot get token from provider: provider://******@" + host),
              std::string::npos)
        << capture.text();
    EXPECT_FALSE(capture.contains("PW-SECRET")) << capture.text();
}

TEST_F(WdoAuthProviderTest, FailedRefreshKeepsHeldRecordForLaterRequests) {
    auto source = scriptedSource("prov-refresh-fail");
    source->set({{0, "id1", "sk1", "t1", 0}});
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto provider = makeProvider(source->provider(), ctx);
    ASSERT_TRUE(ctx->isOk());

    source->set({ScriptedSource::failure(23005)});
    auto creds = provider->getCredentials(ctx, forced(0));
    EXPECT_EQ(creds, nullptr);
    EXPECT_EQ(ctx->getStatus()->code, 23005);
    EXPECT_EQ(source->calls.load(), 6);

    ctx->clear();
    creds = provider->getCredentials(ctx, nullptr);
    ASSERT_TRUE(creds);
    EXPECT_EQ(*creds->accessKeyId, "id1");
}

TEST_F(WdoAuthProviderTest, SimpleProviderAndWrongOptions) {
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto options = std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(provText("ak"), provText("sk"));
    auto provider = WdoAuthSimpleCredentialsProvider::create(ctx, options);
    ASSERT_TRUE(ctx->isOk());
    EXPECT_EQ(provider->getCredentials(ctx, nullptr).get(), options->credentials.get());
    EXPECT_FALSE(provider->isSts());

    auto stsOptions = std::make_shared<WdoAuthStsCredentialsProviderOptions>(provText("GHX"), provText("JSON"));
    WdoAuthSimpleCredentialsProvider::create(ctx, stsOptions);
    EXPECT_EQ(ctx->getStatus()->code, 23003);
    EXPECT_NE(ctx->getStatus()->message->find("simpleOptions null"), std::string::npos);
    ctx->clear();
    WdoAuthStsCredentialsProvider::create(ctx, options);
    EXPECT_EQ(ctx->getStatus()->code, 23003);
    EXPECT_NE(ctx->getStatus()->message->find("_providerOptions null"), std::string::npos);

    EXPECT_EQ(WdoAuthSimpleCredentialsProvider::identify(ctx, nullptr), "TYPE:SIMPLE");
    EXPECT_EQ(WdoAuthStsCredentialsProvider::identify(ctx, nullptr), "TYPE:STS");
}

TEST_F(WdoAuthProviderTest, RepositorySharesCachesAndEvictsInInsertionOrder) {
    WdoCloudAuthRepository repository;
    repository.registerIdentityFunc("SIMPLE", &WdoAuthSimpleCredentialsProvider::identify);
    repository.registerCreateFunc("SIMPLE", &WdoAuthSimpleCredentialsProvider::create);
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto opts = [](const std::string& id, const std::string& token) {
        return std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(provText(id), provText("sk"), provText(token));
    };
    auto first = repository.getCredentialProvider(ctx, opts("a", ""));
    EXPECT_EQ(first, repository.getCredentialProvider(ctx, opts("a", "")));
    EXPECT_NE(first, repository.getCredentialProvider(ctx, opts("a", "tok")));
    EXPECT_EQ(repository.getCacheSize(), 2);
    for (int i = 0; i < 8; ++i) {
        repository.getCredentialProvider(ctx, opts("fill" + std::to_string(i), ""));
        EXPECT_EQ(first, repository.getCredentialProvider(ctx, opts("a", "")));  // use does not protect it
    }
    EXPECT_EQ(repository.getCacheSize(), 10);
    repository.getCredentialProvider(ctx, opts("eleventh", ""));
    EXPECT_EQ(repository.getCacheSize(), 10);
    EXPECT_NE(first, repository.getCredentialProvider(ctx, opts("a", "")));  // evicted by the 11th

    repository.resetCacheCapacity(3);
    EXPECT_EQ(repository.getCacheSize(), 0);
    EXPECT_EQ(repository.getCacheCapacity(), 3);

    // An unregistered kind: null, context OK.
    auto sts = std::make_shared<WdoAuthStsCredentialsProviderOptions>(provText("GHX"), provText("JSON"));
    EXPECT_EQ(repository.getCredentialProvider(ctx, sts), nullptr);
    EXPECT_TRUE(ctx->isOk());
    // Identify registered, create not: 4120.
    repository.registerIdentityFunc("STS", &WdoAuthStsCredentialsProvider::identify);
    EXPECT_EQ(repository.getCredentialProvider(ctx, sts), nullptr);
    EXPECT_EQ(ctx->getStatus()->code, 4120);
}

TEST_F(WdoAuthProviderTest, RepositoryDoesNotCacheFailedStsProvider) {
    auto source = scriptedSource("prov-repo");
    source->set({ScriptedSource::failure(23005)});
    auto& repository = WdoStoreCore::getInstance().getCloudAuthService()->getRepository();
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto options =
        std::make_shared<WdoAuthStsCredentialsProviderOptions>(provText(source->provider()), provText("JSON"));
    auto failed = repository->getCredentialProvider(ctx, options);
    ASSERT_TRUE(failed);
    EXPECT_EQ(ctx->getStatus()->code, 23005);
    source->set({{0, "id", "sk", "tok", 0}});
    auto good = repository->getCredentialProvider(ctx, options);
    EXPECT_TRUE(ctx->isOk());
    EXPECT_NE(good, failed);
    EXPECT_EQ(good, repository->getCredentialProvider(ctx, options));
}

TEST_F(WdoAuthProviderTest, DefaultProviderSettings) {
    WdoCloudAuthService service;
    auto props = std::make_shared<WdoOptions>();
    service.setDefaultProvider(provText("KMV"), provText("role1"));
    EXPECT_EQ(service.getDefaultProvider(), "KMV_ROLE");
    EXPECT_EQ(*service.getDefaultKmvRole(), "role1");
    service.setDefaultProvider(provText("ASSUME_ROLE"), provText("other"), props);
    EXPECT_EQ(service.getDefaultProvider(), "ASSUME_ROLE");
    EXPECT_EQ(*service.getDefaultKmvRole(), "role1");
    EXPECT_EQ(service.getProviderProperties(), props);
    service.setDefaultProvider(provText(""), nullptr);
    EXPECT_EQ(service.getDefaultProvider(), "");
    EXPECT_EQ(*service.getDefaultKmvRole(), "role1");
}

TEST_F(WdoAuthProviderTest, NoSecretInLogsAtHighestVerbosity) {
    auto source = scriptedSource("prov-logs");
    source->set({{0, "AKID-visible", "SECRET-never-logged", "TOKEN-never-logged", 0}});
    LogCapture capture;
    const int saved = wcomlog::verbosity();
    wcomlog::setVerbosity(99);
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto provider = makeProvider(source->provider("?assume.role.sts.accessKeySecret=QUERY-SECRET"), ctx);
    provider->getCredentials(ctx, nullptr);
    provider->getCredentials(ctx, forced(0));
    wcomlog::setVerbosity(saved);
    const std::string text = capture.text();
    EXPECT_NE(text.find("AKID-visible"), std::string::npos);
    for (const char* secret : {"SECRET-never-logged", "TOKEN-never-logged", "QUERY-SECRET"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
}
