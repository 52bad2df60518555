#include <gtest/gtest.h>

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

}  // namespace
