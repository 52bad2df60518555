/*
 * Checks how WcomUri splits a text into scheme, namespace, path, root and parent, and how it
 * behaves when it refuses one. Accepted texts run through a table of expected parts. For refused
 * texts the log is captured from before the uri is built, because the warning is part of what is
 * checked.
 */
#include <gtest/gtest.h>

#include "wirax-base/core/WcomUri.h"
#include "wirax-base/tests/LogCapture.h"

namespace {

TEST(WcomUriTest, MatchesKnownSchemes) {
    struct Case {
        const char* text;
        const char* scheme;
        const char* ns;
        const char* path;
        const char* root;
        const char* parent;
    };
    const Case cases[] = {
        {"kvy://bucket/a/b/", "kvy", "bucket", "/a/b", "kvy://bucket/", "kvy://bucket/a"},
        {"kvy://bucket", "kvy", "bucket", "/", "kvy://bucket/", "kvy://bucket/"},
        {"kvy://bucket///", "kvy", "bucket", "/", "kvy://bucket/", "kvy://bucket/"},
        {"tqr://ns/x", "tqr", "ns", "/x", "tqr://ns/", "tqr://ns/"},
        {"hdfs://nn:8020/user/a", "hdfs", "nn:8020", "/user/a", "hdfs://nn:8020/", "hdfs://nn:8020/user"},
        {"s3a://b/a b", "s3a", "b", "/a b", "s3a://b/", "s3a://b/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const WcomUri uri(c.text);
        EXPECT_TRUE(uri.isValid());
        EXPECT_EQ(uri.getUri(), c.text);
        EXPECT_EQ(uri.getScheme(), c.scheme);
        EXPECT_EQ(uri.getNs(), c.ns);
        EXPECT_EQ(uri.getPath(), c.path);
        EXPECT_EQ(uri.getRoot(), c.root);
        EXPECT_EQ(uri.getParent(), c.parent);
    }
}

TEST(WcomUriTest, RefusesOtherTextsWithOneWarning) {
    for (const char* text : {"file:///tmp/x", "HDFS://ns/x", "ftp://h/x", "/no/scheme", "", "kvy:// b/x"}) {
        SCOPED_TRACE(text);
        LogCapture log;
        const WcomUri uri(text);
        EXPECT_FALSE(uri.isValid());
        EXPECT_EQ(uri.getScheme(), "");
        EXPECT_EQ(uri.getNs(), "");
        EXPECT_EQ(uri.getPath(), "");
        EXPECT_EQ(uri.getRoot(), "");
        EXPECT_EQ(uri.getParent(), "");
        EXPECT_EQ(uri.getUri(), text);
        EXPECT_TRUE(log.contains("warning|Not valid uri " + std::string(text) + ", ns , scheme "));
    }
}

TEST(WcomUriTest, WarningHidesUserInfo) {
    LogCapture log;
    // Everything before the @ is masked, including the part after the second colon, while host and
    // path stay readable.
    const WcomUri uri("ftp://id:secret:token@host/x");
    EXPECT_FALSE(uri.isValid());
    EXPECT_FALSE(log.contains("secret"));
    EXPECT_TRUE(log.contains("ftp://******@host/x"));
}

}  // namespace
