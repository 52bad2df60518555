#include <gtest/gtest.h>

#include "wirax-base/core/WcomFastUrl.h"

namespace {

struct FastUrlCase {
    const char* text;
    bool valid;
    const char* scheme;
    const char* userInfo;
    const char* host;
    int port;
    const char* rawPath;
    const char* path;
    const char* query;
    const char* bucket;
    const char* endpoint;
};

TEST(WcomFastUrlTest, TakesUrlsApart) {
    const FastUrlCase cases[] = {
        {"kvy://mybucket.endpoint-a.b/dir/file", true, "kvy", "", "mybucket.endpoint-a.b", -1, "/dir/file", "/dir/file",
         "", "mybucket", "endpoint-a.b"},
        {"s3://my.bucket/x", true, "s3", "", "my.bucket", -1, "/x", "/x", "", "my.bucket", ""},
        {"s3a://my.bucket/x", true, "s3a", "", "my.bucket", -1, "/x", "/x", "", "my", "bucket"},
        {"http://u@h:8080/a/b/?x=1", true, "http", "u", "h", 8080, "/a/b/", "/a/b", "x=1", "h", ""},
        {"https://h/a?x=1&y=2", true, "https", "", "h", -1, "/a", "/a", "x=1&y=2", "h", ""},
        {"kvy://bucket/a?b", true, "kvy", "", "bucket", -1, "/a?b", "/a?b", "", "bucket", ""},
        {"kvy://bucket?b", true, "kvy", "", "bucket", -1, "/", "/", "b", "bucket", ""},
        {"kvy://bucket?", true, "kvy", "", "bucket", -1, "/", "/", "", "bucket", ""},
        {"kvy://bucket", true, "kvy", "", "bucket", -1, "/", "/", "", "bucket", ""},
        {"kvy://host:", true, "kvy", "", "host", 0, "/", "/", "", "host", ""},
        {"kvy://:80", true, "kvy", "", ":80", -1, "/", "/", "", ":80", ""},
        {"kvy://123", true, "kvy", "", "123", -1, "/", "/", "", "123", ""},
        {"kvy://h:65535/", true, "kvy", "", "h", 65535, "/", "/", "", "h", ""},
        {"kvy://h:0000080/", true, "kvy", "", "h", 80, "/", "/", "", "h", ""},
        {"   kvy://b/x", true, "kvy", "", "b", -1, "/x", "/x", "", "b", ""},
        {"kvy://b   ", true, "kvy", "", "b", -1, "/", "/", "", "b", ""},
        {"kvy://b?q   ", true, "kvy", "", "b", -1, "/", "/", "q", "b", ""},
        {"kvy://b/x y z ", true, "kvy", "", "b", -1, "/x y z ", "/x y z ", "", "b", ""},
        {"kvy://b#frag/x", true, "kvy", "", "b", -1, "/", "/", "", "b", ""},
        {"kvy://b/x#y", true, "kvy", "", "b", -1, "/x#y", "/x#y", "", "b", ""},
        {"kvy://id:secret@b.e/x", true, "kvy", "id:secret", "b.e", -1, "/x", "/x", "", "b", "e"},
        {"kvy://a@b@c/x", true, "kvy", "a", "b@c", -1, "/x", "/x", "", "b@c", ""},
        {"kvy://b//", true, "kvy", "", "b", -1, "//", "/", "", "b", ""},
        {"kvy://b/a//", true, "kvy", "", "b", -1, "/a//", "/a/", "", "b", ""},
        {"kvy://[::1]:9000/x", true, "kvy", "", "[::1]", 9000, "/x", "/x", "", "[::1]", ""},
        {"local:///dir", true, "local", "", "", -1, "/dir", "/dir", "", "", ""},
        {"wirax:///dir", true, "wirax", "", "", -1, "/dir", "/dir", "", "", ""},
        // Not acceptable: no scheme, an empty host, blanks inside, a port beyond 65535.
        {"/dir/file", false, "", "", "", -1, "", "", "", "", ""},
        {"", false, "", "", "", -1, "", "", "", "", ""},
        {"kvy:///dir", false, "", "", "", -1, "", "", "", "", ""},
        {"kvy://buck et/x", false, "", "", "", -1, "", "", "", "", ""},
        {"kvy://b?y z", false, "", "", "", -1, "", "", "", "", ""},
        {"kvy://h:65536/x", false, "", "", "", -1, "", "", "", "", ""},
        {"kvy://h:99999999999999999999999/x", false, "", "", "", -1, "", "", "", "", ""},
        {"kvy://h:4294967376/x", false, "", "", "", -1, "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const WcomFastUrl url(c.text);
        EXPECT_EQ(url.isValid(), c.valid);
        EXPECT_EQ(url.getScheme(), c.scheme);
        EXPECT_EQ(url.getUserInfo(), c.userInfo);
        EXPECT_EQ(url.getHost(), c.host);
        EXPECT_EQ(url.getPort(), c.port);
        EXPECT_EQ(url.getRawPath(), c.rawPath);
        EXPECT_EQ(url.getPath(), c.path);
        EXPECT_EQ(url.getQuery(), c.query);
        EXPECT_EQ(url.getBucket(), c.bucket);
        EXPECT_EQ(url.getEndpoint(), c.endpoint);
    }
}

TEST(WcomFastUrlTest, RebuildsItsTextWithoutTheQuery) {
    const WcomFastUrl url("http://u@h:8080/a/b/?x=1");
    EXPECT_EQ(url.toString(), "http://u@h:8080/a/b/");
    EXPECT_EQ(url.getRoot(), "http://u@h:8080");
    EXPECT_EQ(url.getAuthority(), "u@h:8080");

    const WcomFastUrl bare("kvy://bucket");
    EXPECT_EQ(bare.toString(), "kvy://bucket/");
    EXPECT_EQ(bare.getRoot(), "kvy://bucket");
    EXPECT_EQ(bare.getAuthority(), "bucket");

    const WcomFastUrl invalid("no-scheme/x");
    EXPECT_EQ(invalid.toString(), "");
    EXPECT_EQ(invalid.getRoot(), "");
    EXPECT_EQ(invalid.getAuthority(), "");
}

TEST(WcomFastUrlTest, SettersReplaceOneMemberOnly) {
    WcomFastUrl url("kvy://b.e/x");
    std::string host = "other.host";
    url.setHost(host);
    url.setPort(81);
    EXPECT_EQ(url.toString(), "kvy://other.host:81/x");
    EXPECT_EQ(url.getBucket(), "b");  // not recomputed from the new host
    EXPECT_EQ(url.getEndpoint(), "e");

    WcomFastUrl invalid("x");
    invalid.setScheme(host);
    EXPECT_FALSE(invalid.isValid());
}

TEST(WcomFastUrlTest, BytesAfterAnEmbeddedNulAreIgnored) {
    const std::string text("kvy://b/x\0/y", 12);
    const WcomFastUrl url(text);
    EXPECT_TRUE(url.isValid());
    EXPECT_EQ(url.getRawPath(), "/x");
}

}  // namespace
