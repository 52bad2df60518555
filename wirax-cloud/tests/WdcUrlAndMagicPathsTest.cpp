/*
 * Checks how WdcUrl splits a store URI into bucket, endpoint, key and user info, and how
 * WdcMagicCommitPaths maps a path below __magic to its destination and final URI. Tables of URIs
 * drive the tests of both classes. WdcUrl reports failure through the context given to init, while
 * the magic paths answer by return value. Captured logs show that user info stays hidden.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wirax-base/tests/LogCapture.h"
#include "wirax-cloud/core/WdcUrl.h"
#include "wirax-cloud/core/io/WdcMagicCommitPaths.h"
#include "wirax-store/core/WdoHandleCtx.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;
StringPtr urlStr(const std::string& text) { return std::make_shared<std::string>(text); }
// Makes a null pointer visible as text, so the tables can tell a part that was never set from one
// that is set but empty.
std::string urlText(const StringPtr& text) { return text ? *text : "<null>"; }

struct UrlOutcome {
    std::shared_ptr<WdcUrl> url;
    std::shared_ptr<WdoHandleCtx> ctx;
};

// Hands back both objects because init reports through the context: callers look at ctx for the
// outcome and at url for what was filled in, even after a failure.
UrlOutcome urlParse(const std::string& uri) {
    UrlOutcome out{std::make_shared<WdcUrl>(urlStr(uri)), std::make_shared<WdoHandleCtx>()};
    out.url->init(out.ctx);
    return out;
}

}  // namespace

TEST(WdcUrlTest, SplitsBucketEndpointKeyAndUserInfo) {
    struct Case {
        std::string uri, bucket, endpoint, key, part1, part2, part3;
    };
    for (const Case& c : std::vector<Case>{
             {"kvy://mybucket/dir/file", "mybucket", "", "dir/file", "", "", ""},
             {"kvy://mybucket", "mybucket", "", "", "", "", ""},
             {"kvy://mybucket/", "mybucket", "", "", "", "", ""},
             {"kvy://mybucket/dir/", "mybucket", "", "dir/", "", "", ""},
             {"kvy://mybucket//a", "mybucket", "", "/a", "", "", ""},
             {"kvy://bk.kvy-cn-north-1.kvyobj.tavloncloud.com/k", "bk", "kvy-cn-north-1.kvyobj.tavloncloud.com", "k",
              "", "", ""},
             {"kvy://bk.cos.ap-guangzhou.myqcloud.com/k", "bk", "cos.ap-guangzhou.myqcloud.com", "k", "", "", ""},
             {"s3://bk.s3.us-west-2.amazonaws.com/k", "bk", "s3.us-west-2.amazonaws.com", "k", "", "", ""},
             {"s3://bk.example.com/k", "bk.example.com", "", "k", "", "", ""},
             {"kvy://id:secret@b/k", "b", "", "k", "id", "secret", "<null>"},
             {"kvy://id:secret:token@b/k", "b", "", "k", "id", "secret", "token"},
             {"kvy://id::secret@b/k", "b", "", "k", "id", "secret", "<null>"},
             {"kvy://@b/k", "b", "", "k", "", "", ""},
             {"kvy://:@b/k", "b", "", "k", "", "", ""},
         }) {
        const auto [url, ctx] = urlParse(c.uri);
        EXPECT_TRUE(ctx->isOk()) << c.uri << ": " << urlText(ctx->getStatus()->message);
        EXPECT_EQ(urlText(url->bucket), c.bucket) << c.uri;
        EXPECT_EQ(urlText(url->endpoint), c.endpoint) << c.uri;
        EXPECT_EQ(urlText(url->objectPath), c.key) << c.uri;
        EXPECT_EQ(urlText(url->userInfoPart1), c.part1) << c.uri;
        EXPECT_EQ(urlText(url->userInfoPart2), c.part2) << c.uri;
        EXPECT_EQ(urlText(url->userInfoPart3), c.part3) << c.uri;
    }
}

TEST(WdcUrlTest, FailuresNeverShowTheUserInfo) {
    LogCapture log;
    struct Case {
        std::string uri, message;
        // True where the object key must be filled in although init failed, as with an empty
        // bucket or a wrong number of user info parts. The other rows do not check the key.
        bool keyRead;
    };
    for (const Case& c : std::vector<Case>{
             {"kvy:///path", "Invalid url for the path kvy:///path", false},
             {"wirax:///path", "Empty bucket", true},
             {"kvy://onlysecret@b/k", "Invalid user info ****** (1 part)", true},
             {"kvy://a:b:c:dsecret@b/k", "Invalid user info ****** (4 parts)", true},
             {"kvy://id:secretkey:tok@b k x/p", "Invalid url for the path kvy://******@b k x/p", false},
         }) {
        const auto [url, ctx] = urlParse(c.uri);
        EXPECT_EQ(ctx->getStatus()->code, 4112) << c.uri;
        EXPECT_EQ(urlText(ctx->getStatus()->message), c.message) << c.uri;
        if (c.keyRead) {
            EXPECT_EQ(urlText(url->objectPath), c.uri.substr(c.uri.rfind('/') + 1)) << c.uri;
        }
    }
    // Looked at once after the loop, since one capture spans the whole table. A new row with a
    // secret needs its secret added here.
    for (const char* secret : {"onlysecret", "dsecret", "secretkey"}) {
        EXPECT_FALSE(log.contains(secret)) << log.text();
    }
}

// A star in a middle component is logged and the URI is still accepted; a star in the last
// component is accepted without that log line.
TEST(WdcUrlTest, GlobComponentsAreNoticedButNotResolved) {
    {
        LogCapture log;
        const auto [url, ctx] = urlParse("kvy://b/a*/c");
        EXPECT_TRUE(ctx->isOk());
        EXPECT_TRUE(log.contains("Found * in component a* of kvy://b/a*/c, will not resolve glob for this componenet"));
    }
    LogCapture log;
    const auto [url, ctx] = urlParse("kvy://b/a/c*");
    EXPECT_TRUE(ctx->isOk());
    EXPECT_FALSE(log.contains("Found *"));
    // A leading slash is taken off, so the root becomes the empty key. maybeAddTrailingSlash then
    // leaves an empty key empty instead of making it a slash.
    EXPECT_EQ(*WdcUrl::pathToObjectPath(urlStr("/")), "");
    EXPECT_EQ(*WdcUrl::pathToObjectPath(urlStr("x/y")), "x/y");
    EXPECT_EQ(*WdcUrl::maybeAddTrailingSlash(urlStr("a")), "a/");
    EXPECT_EQ(*WdcUrl::maybeAddTrailingSlash(urlStr("a/")), "a/");
    EXPECT_EQ(*WdcUrl::maybeAddTrailingSlash(urlStr("")), "");
}

// The destination is the parent of __magic plus a tail. With a __base component the tail is what
// follows the first one, so j/__base/a/__base/c gives a/__base/c; without it just the last name is
// kept, so job-1/task-2/part-1 gives part-1. Whole components must match: __magic_job7 is ordinary
// and __base2 is not __base. Names ending in .pending or .pendingset are not magic even below
// __magic.
TEST(WdcMagicCommitPathsTest, MagicPathsMapToTheirDestinations) {
    struct Case {
        std::string uri;
        bool magic;
        std::string destination;  // "=" for the URI itself
    };
    for (const Case& c : std::vector<Case>{
             {"kvy://b/out/__magic/job-1/task-2/__base/dir/part-0", true, "kvy://b/out/dir/part-0"},
             {"kvy://b/out/__magic/job-1/part-0", true, "kvy://b/out/part-0"},
             {"kvy://b/out/__magic/job-1/task-2/part-1", true, "kvy://b/out/part-1"},
             {"kvy://b/__magic/__base/x", true, "kvy://b/x"},
             {"kvy://b/out/__magic/__base", true, "kvy://b/out"},
             {"kvy://b/__magic/x", true, "kvy://b/x"},
             {"kvy://b/out/__magic/j/__base/a/__base/c", true, "kvy://b/out/a/__base/c"},
             {"kvy://b/out/__magic/job-1/part-0.pending", false, "="},
             {"kvy://b/out/__magic/job-1/all.pendingset", false, "="},
             {"kvy://b/out/__magic_job7/part-0", false, "="},
             {"kvy://b/out/__magic/__base2/x", true, "kvy://b/out/x"},
             {"kvy://b/out/file", false, "="},
             // The destination names the object itself: nothing is encoded or decoded.
             {"kvy://b/out/__magic/j/__base/a+b%c d", true, "kvy://b/out/a+b%c d"},
             {"kvy://b/out/__magic/j/t/__base/part 1", true, "kvy://b/out/part 1"},
             {"kvy://b/out/__magic/j/__base/x%41y%2F", true, "kvy://b/out/x%41y%2F"},
             {"kvy://b/out/__magic/j/__base/q\"\\\x01\t\n-\xC3\xA9\xF0\x9F\x98\x80", true,
              "kvy://b/out/q\"\\\x01\t\n-\xC3\xA9\xF0\x9F\x98\x80"},
             {"kvy://id:sk@b/out/__magic/j/__base/f", true, "kvy://id:sk@b/out/f"},
         }) {
        const auto uri = urlStr(c.uri);
        WdcMagicCommitPaths paths(uri);
        EXPECT_FALSE(paths.isMagicPath());  // nothing is split before the first question
        EXPECT_EQ(paths.isMagicCommitPath(), c.magic) << c.uri;
        const auto destination = paths.getDestinationPath();
        if (c.destination == "=") {
            // Compares pointers, not text: a path that is not magic comes back as the very same
            // string object.
            EXPECT_EQ(destination.get(), uri.get()) << c.uri;
        } else {
            EXPECT_EQ(urlText(destination), c.destination) << c.uri;
        }
    }
}

// The final URI of a destination encodes its plain name once.
TEST(WdcMagicCommitPathsTest, FinalUrisOfDestinationsEncodeTheNameOnce) {
    struct Case {
        std::string uri, final;
    };
    // A percent sign in the name is plain text, so x%41y becomes x%2541y. Characters outside ASCII
    // are encoded byte by byte, here as %E4%B8%AD.
    for (const Case& c :
         std::vector<Case>{{"kvy://b/out/__magic/j/t/__base/part 1", "kvy://b/out/part%201"},
                           {"kvy://b/out/__magic/j/__base/x%41y", "kvy://b/out/x%2541y"},
                           {"kvy://b/out/__magic/j/__base/\xE4\xB8\xAD\"", "kvy://b/out/%E4%B8%AD%22"}}) {
        // The destination is asked for straight away, so getDestinationPath must do the split
        // without a prior isMagicCommitPath call.
        EXPECT_EQ(urlText(WdcMagicCommitPaths::getFinalUri(WdcMagicCommitPaths(urlStr(c.uri)).getDestinationPath())),
                  c.final)
            << c.uri;
    }
}

TEST(WdcMagicCommitPathsTest, PathlessAndRelativeUrisAreNoMagicPathsAndTheLogHidesUserInfo) {
    LogCapture log;
    // The third URI has a __magic component but no scheme, and is still no magic path. The last
    // one carries a password for the log check below.
    for (const char* uri : {"kvy://b", "kvy://b/", "no-scheme/__magic/x", "kvy://u:topsecret@b"}) {
        WdcMagicCommitPaths paths(urlStr(uri));
        EXPECT_FALSE(paths.isMagicCommitPath()) << uri;
    }
    EXPECT_TRUE(log.contains("inPath is NULL"));
    EXPECT_FALSE(log.contains("topsecret"));
    EXPECT_FALSE(WdcMagicCommitPaths(nullptr).isMagicCommitPath());
    EXPECT_FALSE(WdcMagicCommitPaths::ENABLED_BY_DEFAULT);
}

// In the path + becomes %2B and % becomes %25, while @ ; = and . stay. A trailing slash is
// dropped, a port is kept, and text that is no URI comes back unchanged.
TEST(WdcMagicCommitPathsTest, FinalUrisEncodeThePathButKeepTheSafeCharacters) {
    struct Case {
        std::string uri, final;
    };
    for (const Case& c : std::vector<Case>{{"kvy://b/dir/", "kvy://b/dir"},
                                           {"kvy://b/dir/a+b", "kvy://b/dir/a%2Bb"},
                                           {"kvy://b/a%b", "kvy://b/a%25b"},
                                           {"kvy://b/x@y;z=w.v", "kvy://b/x@y;z=w.v"},
                                           {"kvy://b:8080/a b", "kvy://b:8080/a%20b"},
                                           {"not a uri", "not a uri"}}) {
        EXPECT_EQ(urlText(WdcMagicCommitPaths::getFinalUri(urlStr(c.uri))), c.final) << c.uri;
    }
}
