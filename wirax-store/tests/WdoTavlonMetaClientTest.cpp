/*
 * Runs the credential client against its different sources: one JSON secret file, a set of files
 * sharing a path prefix, registered plugins, the security-token service and a plain URL. Most
 * tests hand it a provider string, block until the coroutine ends, then read both the returned
 * credentials and the status left in the context, since a failed fetch gives a null pointer and
 * its reason is in the status. The plugin table, HTTP client kinds, retry pause and named client
 * instances outlive a single test. Tests that touch them therefore use names of their own or put
 * the earlier setting back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "coroutine/fluxcoro/SyncAwait.h"
#include "testing/cpp/ScratchDir.h"
#include "wirax-base/tests/LogCapture.h"
#include "wirax-store/core/WdoBuiltinKinds.h"
#include "wirax-store/core/auth/WdoAuthConfigKeys.h"
#include "wirax-store/core/auth/WdoAuthStsCredentialsProvider.h"
#include "wirax-store/core/auth/WdoAuthStsHttpClient.h"
#include "wirax-store/core/auth/WdoTavlonMetaClient.h"
#include "wirax-store/core/http/WdoHttpClient.h"
#include "wirax-store/tests/ThrowingHttpTransport.h"

namespace {

std::shared_ptr<std::string> metaText(const std::string& text) { return std::make_shared<std::string>(text); }

std::shared_ptr<WdoAuthStsCredentialsProviderOptions> metaOptions(const std::string& provider) {
    return std::make_shared<WdoAuthStsCredentialsProviderOptions>(metaText(provider), metaText("JSON"));
}

// The mode is set by chmod after the write because the umask can take bits away from a mode given
// at creation but does not affect chmod. The name may contain a subdirectory, as in
// "d/AccessKeyId".
std::string writePrivate(const wirax::testing::ScratchDir& dir, const std::string& name, const std::string& content,
                         mode_t mode = 0600) {
    auto path = dir.write(name, content);
    ::chmod(path.c_str(), mode);
    return path;
}

// Asks the client directly, without the provider that repeats failed fetches, so a test sees the
// outcome of a single call. The coroutine has finished when this returns, and on failure the
// context holds the reason.
std::shared_ptr<WdoAuthCredentials> metaFetch(const std::shared_ptr<WdoHandleCtx>& ctx, const std::string& provider) {
    auto client = WdoTavlonMetaClient::instance("meta-test");
    return fluxcoro::coro::syncAwait(client->asyncGetCredentials(ctx, metaOptions(provider), nullptr, false));
}

}  // namespace

TEST(WdoTavlonMetaClientTest, SecretsJsonFile) {
    wirax::testing::ScratchDir dir;
    struct Case {
        std::string json;
        int code;
        std::string token;
    };
    // Only the id and the secret are required; a missing token gives an empty string, not a
    // failure. An object without the secret, text that is not JSON and a JSON array are all
    // reported alike, with 23005 and one message.
    const Case cases[] = {
        {R"({"AccessKeyId":"id","AccessKeySecret":"sk","SecurityToken":"tok"})", 0, "tok"},
        {R"({"AccessKeyId":"id","AccessKeySecret":"sk"})", 0, ""},
        {R"({"AccessKeyId":"id"})", 23005, ""},
        {"not json", 23005, ""},
        {"[1,2]", 23005, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The counter gives each case its own file, creds0.json to creds4.json, so no case reads
        // what an earlier one wrote.
        auto path = writePrivate(dir, "creds" + std::to_string(n++) + ".json", c.json);
        // A new context for each case, because the status of a failed case would otherwise still
        // be there when the next one is checked.
        auto ctx = std::make_shared<WdoHandleCtx>();
        auto creds = metaFetch(ctx, "secrets://" + path);
        EXPECT_EQ(ctx->getStatus()->code, c.code) << c.json;
        if (c.code == 0) {
            ASSERT_TRUE(creds);
            EXPECT_EQ(*creds->accessKeyId, "id");
            EXPECT_EQ(*creds->securityToken, c.token);
            EXPECT_EQ(creds->updatedTime, 0);
        } else {
            EXPECT_EQ(creds, nullptr);
            EXPECT_EQ(*ctx->getStatus()->message, "Json object from Secret File hasn't enough member.");
        }
    }
}

TEST(WdoTavlonMetaClientTest, SecretsPrefixFiles) {
    wirax::testing::ScratchDir dir;
    // Blanks and the newline at the ends are trimmed while the blank inside stays, so the value
    // read is "my id".
    writePrivate(dir, "d/AccessKeyId", "  my id \n");
    writePrivate(dir, "d/AccessKeySecret", "sk\r\n");
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto creds = metaFetch(ctx, "secrets://" + dir.path() + "/d/");
    ASSERT_TRUE(ctx->isOk());
    EXPECT_EQ(*creds->accessKeyId, "my id");
    EXPECT_EQ(*creds->accessKeySecret, "sk\r");  // a carriage return is kept
    // The directory has no SecurityToken file at this point: the token is optional here too, and
    // its absence leaves the status ok.
    EXPECT_EQ(*creds->securityToken, "");

    // The prefix is plain text put in front of the three fixed names, not necessarily a directory:
    // "d/app-" leads to "d/app-AccessKeyId" and its siblings, beside the files written above.
    writePrivate(dir, "d/app-AccessKeyId", "id2");
    writePrivate(dir, "d/app-AccessKeySecret", "sk2");
    writePrivate(dir, "d/app-SecurityToken", "tok2\n");
    creds = metaFetch(ctx, "secrets://" + dir.path() + "/d/app-");
    ASSERT_TRUE(ctx->isOk());
    EXPECT_EQ(*creds->securityToken, "tok2");

    // Neither required file exists under this prefix. The message names the id's file, which shows
    // that it is looked for before the secret's.
    creds = metaFetch(ctx, "secrets://" + dir.path() + "/d/none-");
    EXPECT_EQ(creds, nullptr);
    EXPECT_EQ(*ctx->getStatus()->message, "SecretFile is not exist: " + dir.path() + "/d/none-AccessKeyId");

    // The context still carries the failure of the fetch above; clearing it makes sure the next
    // message comes from the fetch with the empty prefix.
    ctx->clear();
    metaFetch(ctx, "secrets://");
    EXPECT_EQ(*ctx->getStatus()->message, "SecretPrefix is not exist.");
}

// Through a provider, counting the source's attempts: files others may read are used with
// a warning, special files are refused without blocking, and no configuration error is
// ever tried again; only a missing file gets the six attempts of a passing fault, and the
// line says how many there were.
TEST(WdoTavlonMetaClientTest, SecretsFilesThroughAProvider) {
    wirax::testing::ScratchDir dir;
    auto json = writePrivate(dir, "open.json", R"({"AccessKeyId":"id","AccessKeySecret":"FILE-SECRET"})", 0644);
    writePrivate(dir, "g/AccessKeyId", "id");
    writePrivate(dir, "g/AccessKeySecret", "FILE-SECRET", 0640);
    writePrivate(dir, "fifo/AccessKeySecret", "FILE-SECRET");
    // Opening a FIFO for reading normally blocks until a writer opens it, and none ever does here.
    // A source that opened it like an ordinary file would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((dir / "fifo/AccessKeyId").c_str(), 0600), 0);
    // Mounted secrets are often links to the real file: followed for reading.
    auto target = writePrivate(dir, "real.json", R"({"AccessKeyId":"id","AccessKeySecret":"FILE-SECRET"})");
    std::filesystem::create_symlink(target, dir / "link.json");
    writePrivate(dir, "dir/AccessKeyId", "id");
    // Here the id is a regular file and the secret's name is a directory, so the fetch gets past
    // the first file and is refused at the second. The FIFO case is refused at the first.
    std::filesystem::create_directories(dir / "dir/AccessKeySecret");
    const struct {
        std::string provider;
        int code;
        int attempts;
        bool warned;
        std::string message;
    } cases[] = {
        {"secrets://" + json, 0, 1, true, ""},
        {"secrets://" + dir.path() + "/g/", 0, 1, false, ""},
        {"secrets://" + dir.path() + "/link.json", 0, 1, false, ""},
        {"secrets://", 1001, 1, false, "SecretPrefix is not exist."},
        {"secrets://" + dir.path() + "/fifo/", 1001, 1, false,
         "SecretFile is not a regular file: " + dir.path() + "/fifo/AccessKeyId"},
        {"secrets://" + dir.path() + "/dir/", 1001, 1, false,
         "SecretFile is not a regular file: " + dir.path() + "/dir/AccessKeySecret"},
        {"secrets://" + dir.path() + "/none-", 23005, 6, false,
         "Gave up after 6 fetches; the last: SecretFile is not exist: " + dir.path() + "/none-AccessKeyId"},
    };
    // Shortens the pauses between attempts to units of one millisecond, so the case that makes six
    // attempts ends quickly.
    WdoAuthStsCredentialsProvider::setRetryPauseUnitMillis(1);
    for (const auto& c : cases) {
        // The capture has to exist before the provider is created, because the first fetch and its
        // repeats already run inside create.
        LogCapture capture;
        auto ctx = std::make_shared<WdoHandleCtx>();
        auto provider = WdoAuthStsCredentialsProvider::create(ctx, metaOptions(c.provider));
        // The log is copied before getCredentials is called below, so the attempts counted are
        // those made by create alone.
        const std::string log = capture.text();
        EXPECT_EQ(ctx->getStatus()->code, c.code) << c.provider << ": " << ctx->getStatus()->toString();
        if (c.code == 0) {
            auto creds = provider->getCredentials(ctx, nullptr);
            ASSERT_TRUE(creds) << c.provider;
            EXPECT_EQ(*creds->accessKeySecret, "FILE-SECRET");
        } else {
            EXPECT_EQ(*ctx->getStatus()->message, c.message);
        }
        // Each attempt logs this text once, so its occurrences give the number of fetches. The
        // search goes on one character past the last hit, or it would find the same one forever.
        int attempts = 0;
        for (auto at = log.find("get token from Secrets PrefixPath"); at != std::string::npos;
             at = log.find("get token from Secrets PrefixPath", at + 1)) {
            ++attempts;
        }
        EXPECT_EQ(attempts, c.attempts) << c.provider;
        EXPECT_EQ(log.find("warning|Secret file " + json + " is readable by others") != std::string::npos, c.warned)
            << c.provider << "\n"
            << log;
        // The files hold the same recognisable secret, so one search shows for each case that its
        // value did not reach the log.
        EXPECT_EQ(log.find("FILE-SECRET"), std::string::npos) << log;
    }
    // The pause unit is static and would otherwise stay at one millisecond for later tests in this
    // process.
    WdoAuthStsCredentialsProvider::setRetryPauseUnitMillis(1000);
}

TEST(WdoTavlonMetaClientTest, PluginQueryGoesToPrivateProperties) {
    // Plugins stay registered until exit and the first registration under a name wins: a
    // name of this run's own, so that a run of this test again in the same process reaches
    // its own plugin and never the earlier run's, whose `seen` is gone.
    static int run = 0;
    const std::string name = "tok-" + std::to_string(++run);
    std::shared_ptr<WdoOptions> seen;
    WdoTavlonMetaClient::registerPlugin(
        name, [&seen](std::shared_ptr<WdoHandleCtx>, std::shared_ptr<WdoAuthStsCredentialsProviderOptions> options,
                      std::shared_ptr<WdoAuthCredentials>, bool) {
            // Keeps the parsed query alive past the fetch, so that the test can look at it after
            // the plugin has returned.
            seen = options->properties;
            return std::make_shared<WdoAuthCredentials>(metaText("id"), metaText("sk"));
        });
    // The first registration wins.
    WdoTavlonMetaClient::registerPlugin(name,
                                        [](auto, auto, auto, bool) { return std::shared_ptr<WdoAuthCredentials>(); });
    // The query is split at "&" into "region=x", an empty piece, "flag" and " a=b=c ". The empty
    // piece and the one without "=" are dropped, outer blanks are trimmed, and only the first "="
    // separates key from value, so a becomes "b=c".
    auto options = metaOptions("provider://" + name + "?region=x&&flag& a=b=c ");
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto creds = fluxcoro::coro::syncAwait(
        WdoTavlonMetaClient::instance("meta-test")->asyncGetCredentials(ctx, options, nullptr, true));
    // The second plugin returns null, so getting credentials at all proves that the first one was
    // called.
    ASSERT_TRUE(creds);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->getString("region", ""), "x");
    EXPECT_EQ(seen->getString("a", ""), "b=c");
    EXPECT_FALSE(seen->contains("flag"));
    EXPECT_EQ(options->properties, nullptr);  // the caller's options stay untouched

    ctx->clear();
    metaFetch(ctx, "provider://");
    EXPECT_EQ(*ctx->getStatus()->message, "Plugin not found.");
    EXPECT_EQ(ctx->getStatus()->code, 1001);  // a configuration error, never retried
}

TEST(WdoTavlonMetaClientTest, DecodeCredentialUsesAPrivateCopy) {
    auto properties = std::make_shared<WdoOptions>();
    properties->setString(*WdoAuthConfigKeys::AR_STS_ACCESS_KEY_ID, "aWQ=");          // "id"
    properties->setString(*WdoAuthConfigKeys::AR_STS_ACCESS_KEY_SECRET, "c2VjcmV0");  // "secret"
    auto options = std::make_shared<WdoAuthStsCredentialsProviderOptions>(metaText("provider://ASSUME_ROLE"),
                                                                          metaText("JSON"), properties);
    // Decoding works on a copy built from the caller's options. The caller's properties must stay
    // base64, or a second fetch with them would try to decode text that is already plain.
    auto copy = std::make_shared<WdoAuthStsCredentialsProviderOptions>(options);
    auto ctx = std::make_shared<WdoHandleCtx>();
    WdoTavlonMetaClient::decodeCredential(ctx, copy);
    ASSERT_TRUE(ctx->isOk());
    EXPECT_EQ(copy->properties->getString(*WdoAuthConfigKeys::AR_STS_ACCESS_KEY_ID, ""), "id");
    EXPECT_EQ(copy->properties->getString(*WdoAuthConfigKeys::AR_STS_ACCESS_KEY_SECRET, ""), "secret");
    EXPECT_EQ(properties->getString(*WdoAuthConfigKeys::AR_STS_ACCESS_KEY_ID, ""), "aWQ=");

    // Blanks and "!" are outside the base64 alphabet, so this value cannot be decoded.
    properties->setString(*WdoAuthConfigKeys::AR_STS_ACCESS_KEY_ID, "not base64!");
    LogCapture capture;
    WdoTavlonMetaClient::decodeCredential(ctx, options);
    EXPECT_EQ(*ctx->getStatus()->message, "Failed to decode credential provider property.");
    // The status message does not say which property was bad; the log line does, so both are
    // checked.
    EXPECT_TRUE(capture.contains("Failed to to decode stsAccessKeyId"));
}

// Compares pointers: one name leads to one shared object, so the tests here that ask for
// "meta-test" all use the same client.
TEST(WdoTavlonMetaClientTest, InstancesAreSharedByName) {
    EXPECT_EQ(WdoTavlonMetaClient::instance("OTHERS"), WdoTavlonMetaClient::instance("OTHERS"));
    EXPECT_NE(WdoTavlonMetaClient::instance("OTHERS"), WdoTavlonMetaClient::instance("GHX"));
}

namespace {

// For the life of the object the credential sources' two client kinds (the plain one of the
// URL and metadata sources, the security-token service's) send over `transport`, and the
// sources' waits end at once; the built-in kinds and the real waits come back at its end.
class ThrowingSourcesScope {
public:
    explicit ThrowingSourcesScope(std::shared_ptr<ThrowingHttpTransport> transport) {
        // For client kinds a later registration replaces the earlier one, unlike plugins, where
        // the first wins. The built-in kinds therefore go in before the replacements below.
        WdoBuiltinKinds::registerAll();
        // A key of this scope's own: no client cached by an earlier one is handed out.
        static int scopes = 0;
        const std::string key = "throwing-sources-" + std::to_string(++scopes);
        // The first function gives the key a client is shared under. It ignores the options, so
        // one scope uses one client per kind, such as "throwing-sources-1:plain", and the suffix
        // keeps the two kinds apart.
        WdoBuiltinKinds::addHttpClient(
            "WdoHttpClient", [key](auto, auto) { return key + ":plain"; },
            [transport](auto ctx, auto options) -> std::shared_ptr<WdoHttpClient> {
                auto client = std::make_shared<OverThrowingTransport<WdoHttpClient>>(transport);
                client->init(ctx, options);
                return client;
            });
        WdoBuiltinKinds::addHttpClient(
            "WdoAuthStsHttpClientType", [key](auto, auto) { return key + ":sts"; },
            [transport](auto ctx, auto options) -> std::shared_ptr<WdoHttpClient> {
                auto client = std::make_shared<OverThrowingTransport<WdoAuthStsHttpClient>>(transport);
                client->init(ctx, options);
                return client;
            });
        WdoTavlonMetaClient::setPauseRecorderForTesting([](int64_t) {});
    }
    // The registrations and the pause recorder are process-wide; without this, later tests would
    // go on sending over the throwing transport.
    ~ThrowingSourcesScope() {
        WdoTavlonMetaClient::setPauseRecorderForTesting(nullptr);
        WdoBuiltinKinds::addHttpClient("WdoHttpClient", &WdoHttpClient::identify, &WdoHttpClient::create);
        WdoBuiltinKinds::addHttpClient("WdoAuthStsHttpClientType", &WdoAuthStsHttpClient::identify,
                                       &WdoAuthStsHttpClient::create);
    }
    // A copy's destructor would bring the built-in kinds back while the other object still counts
    // on the replacements.
    ThrowingSourcesScope(const ThrowingSourcesScope&) = delete;
    ThrowingSourcesScope& operator=(const ThrowingSourcesScope&) = delete;
};

std::shared_ptr<WdoOptions> throwingStsProperties(const std::string& serviceIdentity) {
    auto p = std::make_shared<WdoOptions>();
    p->setString(*WdoAuthConfigKeys::AR_STS_ACCESS_KEY_ID, "sts-ak");
    p->setString(*WdoAuthConfigKeys::AR_STS_ACCESS_KEY_SECRET, "sts-sk");
    p->setString(*WdoAuthConfigKeys::AR_STS_ENDPOINT, "127.0.0.1:1");
    p->setString(*WdoAuthConfigKeys::AR_ROLE_ARN, "role:test/reader");
    p->setString(*WdoAuthConfigKeys::AR_ROLE_SESSION_NAME, "session-1");
    // Three tries are allowed on purpose: the single send expected of this service then shows that
    // a thrown request is not repeated, rather than that no retry was configured.
    p->setString(*WdoAuthConfigKeys::AR_STS_RETRY_COUNT, "3");
    p->setString(*WdoAuthConfigKeys::AR_STS_RETRY_INTERVAL_MILLIS, "1");
    // Without an identity the property is left out altogether instead of being set to an empty
    // string, which gives the two service cases different requests.
    if (!serviceIdentity.empty()) {
        p->setString(*WdoAuthConfigKeys::AR_ASSUME_ROLE_FOR, serviceIdentity);
    }
    return p;
}

}  // namespace

// A transport that throws under a credential fetch fails the fetch with a status that names
// the exception; the exception never leaves the fetch (whose caller may be the tool itself).
// The security-token service's client does not send a thrown request again; the URL source
// asks as often as for any failed request.
TEST(WdoTavlonMetaClientTest, AnExceptionFromTheTransportFailsTheFetchAndNeverLeavesIt) {
    const struct {
        const char* name;
        std::string provider;
        std::shared_ptr<WdoOptions> properties;
        int sends;
    } sources[] = {
        {"security-token service", "ASSUME_ROLE", throwingStsProperties(""), 1},
        {"security-token service, for a service identity", "ASSUME_ROLE", throwingStsProperties("svc-account"), 1},
        {"URL source", "http://127.0.0.1:1/creds", nullptr, WdoTavlonMetaClient::kUrlSourceAttempts},
    };
    for (const auto& thrown : kTransportThrows) {
        for (const auto& source : sources) {
            SCOPED_TRACE(std::string(source.name) + ", " + thrown.name);
            // A new transport for each pair of exception and source, so that its count of sends
            // starts at zero.
            auto transport = std::make_shared<ThrowingHttpTransport>(thrown.thrower);
            ThrowingSourcesScope scope(transport);
            auto options = std::make_shared<WdoAuthStsCredentialsProviderOptions>(metaText(source.provider),
                                                                                  metaText("JSON"), source.properties);
            auto ctx = std::make_shared<WdoHandleCtx>();
            // Declared outside the macro, which wraps its statement in a block of its own, so that
            // the result can still be checked afterwards.
            std::shared_ptr<WdoAuthCredentials> creds;
            EXPECT_NO_THROW(
                creds = fluxcoro::coro::syncAwait(
                    WdoTavlonMetaClient::instance("meta-test")->asyncGetCredentials(ctx, options, nullptr, false)));
            EXPECT_EQ(creds, nullptr);
            EXPECT_EQ(ctx->getStatus()->code, WdoCode::CredentialsUnavailable) << ctx->getStatus()->toString();
            EXPECT_NE(ctx->getStatus()->toString().find(thrown.message), std::string::npos)
                << ctx->getStatus()->toString();
            EXPECT_EQ(transport->sends, source.sends);
        }
    }
}
