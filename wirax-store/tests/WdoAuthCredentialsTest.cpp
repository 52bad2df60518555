#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "wirax-store/core/auth/WdoAuthConfigKeys.h"
#include "wirax-store/core/auth/WdoAuthCredentials.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"
#include "wirax-store/core/auth/WdoAuthStsCredentialsProviderOptions.h"

namespace {
std::shared_ptr<std::string> credText(const char* text) { return text ? std::make_shared<std::string>(text) : nullptr; }
}  // namespace

TEST(WdoAuthCredentialsTest, EmptinessLooksAtIdAndSecretOnly) {
    WdoAuthCredentials none;
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(*none.accessKeyId, "");
    EXPECT_EQ(none.expiration, nullptr);
    EXPECT_EQ(none.updatedTime, 0);
    EXPECT_FALSE(WdoAuthCredentials(credText("id"), credText("")).isEmpty());
    EXPECT_FALSE(WdoAuthCredentials(credText(""), credText("sk")).isEmpty());
    EXPECT_TRUE(WdoAuthCredentials(nullptr, nullptr, credText("tok")).isEmpty());
}

TEST(WdoAuthCredentialsTest, EqualityAndDeepCopy) {
    auto built = std::make_shared<WdoAuthCredentials>();
    auto copyOfNull = std::make_shared<WdoAuthCredentials>(std::shared_ptr<WdoAuthCredentials>());
    EXPECT_EQ(copyOfNull->accessKeyId, nullptr);
    EXPECT_FALSE(WdoAuthCredentials::equals(built, copyOfNull));  // empty is not null
    EXPECT_TRUE(WdoAuthCredentials::equals(nullptr, nullptr));
    EXPECT_FALSE(WdoAuthCredentials::equals(built, nullptr));

    auto a = std::make_shared<WdoAuthCredentials>(credText("id"), credText("sk"), credText("tok"), 5);
    auto refreshed = std::make_shared<WdoAuthCredentials>(credText("id"), credText("sk"), credText("tok"), 99);
    refreshed->expiration = credText("2030-01-01T00:00:00Z");
    EXPECT_TRUE(WdoAuthCredentials::equals(a, refreshed));

    auto copy = std::make_shared<WdoAuthCredentials>(a);
    EXPECT_TRUE(WdoAuthCredentials::equals(a, copy));
    EXPECT_NE(copy->accessKeySecret.get(), a->accessKeySecret.get());
    EXPECT_EQ(copy->updatedTime, 5);
}

TEST(WdoAuthCredentialsTest, SimpleOptionsCacheKey) {
    WdoAuthSimpleCredentialsProviderOptions two(credText("AK1"), credText("secret-value"));
    WdoAuthSimpleCredentialsProviderOptions emptyToken(credText("AK1"), credText("secret-value"), credText(""));
    WdoAuthSimpleCredentialsProviderOptions token(credText("AK1"), credText("secret-value"), credText("t"));
    EXPECT_EQ(*two.getCacheKey(), *emptyToken.getCacheKey());
    EXPECT_NE(*two.getCacheKey(), *token.getCacheKey());
    EXPECT_EQ(two.getCacheKey()->rfind("AK:AK1;SK-HASH:", 0), 0u);
    EXPECT_EQ(two.getCacheKey()->find("secret-value"), std::string::npos);
    WdoAuthSimpleCredentialsProviderOptions nullCopy(std::shared_ptr<WdoAuthSimpleCredentialsProviderOptions>{});
    EXPECT_EQ(*nullCopy.getCacheKey(), "AK:EMPTY");
    EXPECT_EQ(two.type(), "SIMPLE");
}

TEST(WdoAuthCredentialsTest, ProviderTypes) {
    struct Case {
        const char* provider;
        const char* type;
        bool assumeRole;
    };
    const Case cases[] = {
        {nullptr, "STS", false},
        {"", "STS", false},
        {"GHX", "GHX", false},
        {"ghx", "OTHERS", false},
        {"KMV_ROLE", "KMV_ROLE", false},
        {"secrets:///etc/keys/", "SECRETS", false},
        {"ASSUME_ROLE", "ASSUME_ROLE", true},
        {"provider://tok?region=x", "GENERAL_tok", false},
        {"provider://ASSUME_ROLE?assume.role.sts.accessKeySecret=c2s=", "GENERAL_ASSUME_ROLE", true},
        {"http://127.0.0.1:8080/creds", "OTHERS", false},
    };
    for (const auto& c : cases) {
        WdoAuthStsCredentialsProviderOptions options(credText(c.provider), credText("JSON"));
        EXPECT_EQ(options.getProviderType(), c.type) << (c.provider ? c.provider : "<null>");
        EXPECT_EQ(options.isAssumeRole(), c.assumeRole) << (c.provider ? c.provider : "<null>");
    }
}

TEST(WdoAuthCredentialsTest, StsOptionsKeysAndCopies) {
    WdoAuthStsCredentialsProviderOptions nullProvider(nullptr, credText("JSON"));
    EXPECT_EQ(nullProvider.getCacheKey()->rfind("PROVIDER:<null>?FORMAT=", 0), 0u);

    auto props = std::make_shared<WdoOptions>();
    props->setString("assume.role.roleArn", "role-a");
    WdoAuthStsCredentialsProviderOptions a(credText("ASSUME_ROLE"), credText("JSON"), props);
    auto props2 = std::make_shared<WdoOptions>();
    props2->setString("assume.role.roleArn", "role-b");
    WdoAuthStsCredentialsProviderOptions b(credText("ASSUME_ROLE"), credText("JSON"), props2);
    EXPECT_NE(*a.getCacheKey(), *b.getCacheKey());
    EXPECT_NE(a.getCacheKey()->find("&HASH="), std::string::npos);

    WdoAuthStsCredentialsProviderOptions plugin(credText("provider://p?assume.role.sts.accessKeySecret=SECRETX"),
                                                credText("JSON"));
    EXPECT_EQ(plugin.getCacheKeyForLog().find("SECRETX"), std::string::npos);

    WdoAuthStsCredentialsProviderOptions fromNull(std::shared_ptr<WdoAuthStsCredentialsProviderOptions>{});
    EXPECT_EQ(*fromNull.provider, "KMV_ROLE");
    EXPECT_EQ(*fromNull.format, "JSON");

    auto source = std::make_shared<WdoAuthStsCredentialsProviderOptions>(credText("GHX"), nullptr, props);
    WdoAuthStsCredentialsProviderOptions copy(source);
    copy.properties->setString("assume.role.roleArn", "changed");
    EXPECT_EQ(props->getString("assume.role.roleArn", ""), "role-a");
    EXPECT_EQ(*copy.format, "JSON");
}

TEST(WdoAuthCredentialsTest, ProviderPropertyNeverNull) {
    auto props = std::make_shared<WdoOptions>();
    props->setString("assume.role.roleArn", "r");
    EXPECT_EQ(*WdoAuthConfigKeys::getProviderProperty(nullptr, WdoAuthConfigKeys::AR_ROLE_ARN), "");
    EXPECT_EQ(*WdoAuthConfigKeys::getProviderProperty(props, nullptr), "");
    EXPECT_EQ(*WdoAuthConfigKeys::getProviderProperty(props, WdoAuthConfigKeys::AR_ROLE_ARN), "r");
}
