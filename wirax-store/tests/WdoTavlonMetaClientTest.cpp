#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "coroutine/fluxcoro/SyncAwait.h"
#include "testing/cpp/ScratchDir.h"
#include "wirax-base/tests/LogCapture.h"
#include "wirax-store/core/auth/WdoAuthConfigKeys.h"
#include "wirax-store/core/auth/WdoTavlonMetaClient.h"

namespace {

std::shared_ptr<std::string> metaText(const std::string& text) { return std::make_shared<std::string>(text); }

std::shared_ptr<WdoAuthStsCredentialsProviderOptions> metaOptions(const std::string& provider) {
    return std::make_shared<WdoAuthStsCredentialsProviderOptions>(metaText(provider), metaText("JSON"));
}

std::string writePrivate(const wirax::testing::ScratchDir& dir, const std::string& name, const std::string& content,
                         mode_t mode = 0600) {
    auto path = dir.write(name, content);
    ::chmod(path.c_str(), mode);
    return path;
}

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
    const Case cases[] = {
        {R"({"AccessKeyId":"id","AccessKeySecret":"sk","SecurityToken":"tok"})", 0, "tok"},
        {R"({"AccessKeyId":"id","AccessKeySecret":"sk"})", 0, ""},
        {R"({"AccessKeyId":"id"})", 23005, ""},
        {"not json", 23005, ""},
        {"[1,2]", 23005, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        auto path = writePrivate(dir, "creds" + std::to_string(n++) + ".json", c.json);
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
    writePrivate(dir, "d/AccessKeyId", "  my id \n");
    writePrivate(dir, "d/AccessKeySecret", "sk\r\n");
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto creds = metaFetch(ctx, "secrets://" + dir.path() + "/d/");
    ASSERT_TRUE(ctx->isOk());
    EXPECT_EQ(*creds->accessKeyId, "my id");
    EXPECT_EQ(*creds->accessKeySecret, "sk\r");  // a carriage return is kept
    EXPECT_EQ(*creds->securityToken, "");

    writePrivate(dir, "d/app-AccessKeyId", "id2");
    writePrivate(dir, "d/app-AccessKeySecret", "sk2");
    writePrivate(dir, "d/app-SecurityToken", "tok2\n");
    creds = metaFetch(ctx, "secrets://" + dir.path() + "/d/app-");
    ASSERT_TRUE(ctx->isOk());
    EXPECT_EQ(*creds->securityToken, "tok2");

    creds = metaFetch(ctx, "secrets://" + dir.path() + "/d/none-");
    EXPECT_EQ(creds, nullptr);
    EXPECT_EQ(*ctx->getStatus()->message, "SecretFile is not exist: " + dir.path() + "/d/none-AccessKeyId");

    ctx->clear();
    metaFetch(ctx, "secrets://");
    EXPECT_EQ(*ctx->getStatus()->message, "SecretPrefix is not exist.");
}

TEST(WdoTavlonMetaClientTest, SecretsReadableByOthersAreRefused) {
    wirax::testing::ScratchDir dir;
    auto json = writePrivate(dir, "open.json", R"({"AccessKeyId":"id","AccessKeySecret":"sk"})", 0644);
    writePrivate(dir, "p/AccessKeyId", "id");
    writePrivate(dir, "p/AccessKeySecret", "sk", 0640);
    for (const std::string& provider : {"secrets://" + json, "secrets://" + dir.path() + "/p/"}) {
        auto ctx = std::make_shared<WdoHandleCtx>();
        EXPECT_EQ(metaFetch(ctx, provider), nullptr) << provider;
        EXPECT_EQ(ctx->getStatus()->code, 23005);
        EXPECT_NE(ctx->getStatus()->message->find("readable by group or others"), std::string::npos);
    }
}

TEST(WdoTavlonMetaClientTest, PluginQueryGoesToPrivateProperties) {
    std::shared_ptr<WdoOptions> seen;
    WdoTavlonMetaClient::registerPlugin("tok", [&seen](std::shared_ptr<WdoHandleCtx>,
                                                       std::shared_ptr<WdoAuthStsCredentialsProviderOptions> options,
                                                       std::shared_ptr<WdoAuthCredentials>, bool) {
        seen = options->properties;
        return std::make_shared<WdoAuthCredentials>(metaText("id"), metaText("sk"));
    });
    // The first registration wins.
    WdoTavlonMetaClient::registerPlugin("tok", [](auto, auto, auto, bool) { return std::shared_ptr<WdoAuthCredentials>(); });
    auto options = metaOptions("provider://tok?region=x&&flag& a=b=c ");
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto creds = fluxcoro::coro::syncAwait(
        WdoTavlonMetaClient::instance("meta-test")->asyncGetCredentials(ctx, options, nullptr, true));
    ASSERT_TRUE(creds);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->getString("region", ""), "x");
    EXPECT_EQ(seen->getString("a", ""), "b=c");
    EXPECT_FALSE(seen->contains("flag"));
    EXPECT_EQ(options->properties, nullptr);  // the caller's options stay untouched

    ctx->clear();
    metaFetch(ctx, "provider://");
    EXPECT_EQ(*ctx->getStatus()->message, "Plugin not found.");
}

TEST(WdoTavlonMetaClientTest, DecodeCredentialUsesAPrivateCopy) {
    auto properties = std::make_shared<WdoOptions>();
    properties->setString(*WdoAuthConfigKeys::AR_STS_ACCESS_KEY_ID, "aWQ=");        // "id"
    properties->setString(*WdoAuthConfigKeys::AR_STS_ACCESS_KEY_SECRET, "c2VjcmV0");  // "secret"
    auto options = std::make_shared<WdoAuthStsCredentialsProviderOptions>(metaText("provider://ASSUME_ROLE"),
                                                                          metaText("JSON"), properties);
    auto copy = std::make_shared<WdoAuthStsCredentialsProviderOptions>(options);
    auto ctx = std::make_shared<WdoHandleCtx>();
    WdoTavlonMetaClient::decodeCredential(ctx, copy);
    ASSERT_TRUE(ctx->isOk());
    EXPECT_EQ(copy->properties->getString(*WdoAuthConfigKeys::AR_STS_ACCESS_KEY_ID, ""), "id");
    EXPECT_EQ(copy->properties->getString(*WdoAuthConfigKeys::AR_STS_ACCESS_KEY_SECRET, ""), "secret");
    EXPECT_EQ(properties->getString(*WdoAuthConfigKeys::AR_STS_ACCESS_KEY_ID, ""), "aWQ=");

    properties->setString(*WdoAuthConfigKeys::AR_STS_ACCESS_KEY_ID, "not base64!");
    LogCapture capture;
    WdoTavlonMetaClient::decodeCredential(ctx, options);
    EXPECT_EQ(*ctx->getStatus()->message, "Failed to decode credential provider property.");
    EXPECT_TRUE(capture.contains("Failed to to decode stsAccessKeyId"));
}

TEST(WdoTavlonMetaClientTest, InstancesAreSharedByName) {
    EXPECT_EQ(WdoTavlonMetaClient::instance("OTHERS"), WdoTavlonMetaClient::instance("OTHERS"));
    EXPECT_NE(WdoTavlonMetaClient::instance("OTHERS"), WdoTavlonMetaClient::instance("GHX"));
}
