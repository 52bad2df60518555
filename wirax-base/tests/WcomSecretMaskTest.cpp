#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "wirax-base/core/WcomSecretMask.h"

namespace {

TEST(WcomSecretMaskTest, CredentialKeys) {
    const char* secret[] = {
        "sts.access.key",
        "sts.access.secret",
        "fs.kvy.accessKeyId",
        "fs.kvy.accessKeySecret",
        "fs.kvy.securityToken",
        "fs.s3.secret.key",
        "fs.s3.session.token",
        "crypto.provider.kms.accessKeySecret",
        "migration.shiftdata.kvy.accessKeyId",
        "assume.role.sts.accessKeySecret",
        "db.password",
        "FS_KVY_ACCESS_KEY_SECRET",
        "key",
    };
    for (const char* key : secret) {
        EXPECT_TRUE(WcomSecretMask::isSecretKey(key)) << key;
    }
    const char* plain[] = {
        "logger.dir", "sts.role.session.name", "default.credential.provider", "fs.kvy.endpoint",
        "monkey",     "sts.duration.seconds",  "assume.role.roleArn",
    };
    for (const char* key : plain) {
        EXPECT_FALSE(WcomSecretMask::isSecretKey(key)) << key;
    }
}

TEST(WcomSecretMaskTest, WordsAndUrls) {
    const std::pair<const char*, const char*> cases[] = {
        {"fs.kvy.accessKeySecret=abc", "fs.kvy.accessKeySecret=******"},
        {"logger.dir=/x", "logger.dir=/x"},
        {"kvy://id:secret:token@bucket/x", "kvy://******@bucket/x"},
        {"kvy://bucket/x@y", "kvy://bucket/x@y"},
        {"kvy://a@b@c?q", "kvy://******@c?q"},
        {"fs.x.uri=kvy://u:p@b/x", "fs.x.uri=kvy://******@b/x"},
        {"-restoreBlock", "-restoreBlock"},
        {"", ""},
    };
    for (const auto& [word, masked] : cases) {
        EXPECT_EQ(WcomSecretMask::maskWord(word), masked) << word;
    }
    EXPECT_EQ(WcomSecretMask::maskValue("sts.access.secret", "v"), "******");
    EXPECT_EQ(WcomSecretMask::maskValue("logger.dir", "v"), "v");
}

TEST(WcomSecretMaskTest, AnswersHideEchoedRequestsTokensAndSignatures) {
    const std::pair<const char*, const char*> cases[] = {
        // A refused signature, answered with what the store computed.
        {"<Error><Code>SignatureDoesNotMatch</Code><Message>m</Message><StringToSign>PUT\nx-kvy-security-token:tk"
         "</StringToSign><StringToSignBytes>50 55 54</StringToSignBytes><CanonicalRequest>PUT\n/b/k\n"
         "x-amz-security-token:tk\n</CanonicalRequest><CanonicalRequestBytes>50</CanonicalRequestBytes>"
         "<SignatureProvided>c2ln</SignatureProvided><Key>dir/k</Key></Error>",
         "<Error><Code>SignatureDoesNotMatch</Code><Message>m</Message><StringToSign>******</StringToSign>"
         "<StringToSignBytes>******</StringToSignBytes><CanonicalRequest>******</CanonicalRequest>"
         "<CanonicalRequestBytes>******</CanonicalRequestBytes><SignatureProvided>******</SignatureProvided>"
         "<Key>dir/k</Key></Error>"},
        // Elements named after credentials, with attributes, empty or cut off.
        {"<SecurityToken a=\"1\">tk</SecurityToken><X-Amz-Signature/><AccessKeySecret></AccessKeySecret>",
         "<SecurityToken a=\"1\">******</SecurityToken><X-Amz-Signature/><AccessKeySecret></AccessKeySecret>"},
        {"<Error><CanonicalRequest>GET\nx-kvy-security-token:tk", "<Error><CanonicalRequest>******"},
        // Query values and header lines in free text.
        {"/b/k?X-Amz-Security-Token=tk&X-Amz-Signature=s1&uploadId=u&security-token=t2",
         "/b/k?X-Amz-Security-Token=******&X-Amz-Signature=******&uploadId=u&security-token=******"},
        {"Credential=ak/20240101/r/kvy/tavlon_v4_request,Signature=abc def", "Credential=******,Signature=****** def"},
        {"sig Signature=\"q\" and token='v' then", "sig Signature=\"******\" and token='******' then"},
        {"x-kvy-security-token: tk\nHost: h\nAuthorization: KVY a:b<End>",
         "x-kvy-security-token:******\nHost: h\nAuthorization:******<End>"},
        // A credentials document, answered where an error was expected.
        {R"({"AccessKeyId": "id-1", "AccessKeySecret": "sk-1","SecurityToken" :"tk\"1", "Code": "x"})",
         R"({"AccessKeyId": "id-1", "AccessKeySecret": "******","SecurityToken" :"******", "Code": "x"})"},
        {R"({"SecurityToken": "cut off)", R"({"SecurityToken": "******)"},
        {R"({"Token": 5, "SecretName": ""})", R"({"Token": 5, "SecretName": ""})"},
        // Nothing to hide: object keys, codes, empty values, words without values.
        {"<Key>key=v</Key><Code>NoSuchKey</Code> ERROR_CODE : 6404 https://h/p?key=1",
         "<Key>key=v</Key><Code>NoSuchKey</Code> ERROR_CODE : 6404 https://h/p?key=1"},
        {"x-kvy-security-token:\nSignature=&a", "x-kvy-security-token:\nSignature=&a"},
        {"The request signature we calculated does not match. <",
         "The request signature we calculated does not match. <"},
        {"", ""},
    };
    for (const auto& [text, masked] : cases) {
        EXPECT_EQ(WcomSecretMask::maskAnswer(text), masked) << text;
    }
}

// The lazily masked URL shows exactly what maskUrlSecrets shows, in a stream and in a
// text built around it, and never the secrets it hides.
TEST(WcomSecretMaskTest, MaskedUrlShowsNoSecrets) {
    const std::string urls[] = {
        "http://id:secret:token@bucket.example.com/key?X-Kvy-Signature=abc123&uploads",
        "https://bucket.example.com/key?versionId=7&security-token=tok42",
        "",
    };
    for (const std::string& url : urls) {
        const std::string expected = WcomSecretMask::maskUrlSecrets(url);
        const WcomMaskedUrl masked(url);
        std::ostringstream stream;
        stream << masked << '|' << masked;
        EXPECT_EQ(stream.str(), expected + "|" + expected) << url;
        EXPECT_EQ("[" + masked + "]", "[" + expected + "]") << url;
        for (const char* secret : {"secret", "token@", "abc123", "tok42"}) {
            EXPECT_EQ(masked.str().find(secret), std::string::npos) << url;
        }
    }
}

}  // namespace
