#include <gtest/gtest.h>

#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/core/util/WfsUrl.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

StringPtr urlStr(const std::string& text) { return std::make_shared<std::string>(text); }

TEST(WfsUrlCanonicalize, Table) {
    struct Row {
        const char* path;
        const char* canonical;  // nullptr: refused
    };
    const Row rows[] = {
        {"/", "/"},      {"", "/"},           {"/a/./b//c/", "/a/b/c"}, {"/../a", "/a"},  {"/a/b/../../../c", "/c"},
        {"a/b", "/a/b"}, {"/a:b/c", nullptr}, {"/x/a:b/../c", "/x/c"},  {"/ /a", "/ /a"}, {"/a/..", "/"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        auto canonical = WfsUrl::CanonicalizePath(urlStr(row.path));
        if (row.canonical == nullptr) {
            EXPECT_EQ(canonical, nullptr);
        } else {
            ASSERT_NE(canonical, nullptr);
            EXPECT_EQ(*canonical, row.canonical);
        }
    }
    EXPECT_EQ(*WfsUrl::CanonicalizePath(nullptr), "/");
}

TEST(WfsUrlStandardPath, AcceptsAndRefuses) {
    struct Row {
        const char* path;
        const char* standard;  // nullptr: refused with the message below
        const char* message;
    };
    const Row rows[] = {
        {"/a/./b//c/", "/a/b/c", nullptr},
        {"/dir/\xE4\xB8\xAD", "/dir/\xE4\xB8\xAD", nullptr},
        {"", nullptr, "Empty path"},
        {"/dir/x:y", nullptr, "Path is not a valid filename"},
        // A ".." with nothing left to cancel is dropped: the path never rises above the root.
        {"/../a", "/a", nullptr},
        {"/a/b/../../../c", "/c", nullptr},
        {"/..", "/", nullptr},
        {"/x/a:b/../c", "/x/c", nullptr},
        {"/dir/\xC0\x80", nullptr, "Path is not in UTF-8 format"},
        {"rel/\xFF", nullptr, "Path is not in UTF-8 format"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        auto ctx = std::make_shared<WdoHandleCtx>();
        auto standard = WfsUrl::getStandardPath(ctx, urlStr(row.path));
        if (row.standard != nullptr) {
            ASSERT_NE(standard, nullptr);
            EXPECT_EQ(*standard, row.standard);
            EXPECT_TRUE(ctx->isOk());
        } else {
            EXPECT_EQ(standard, nullptr);
            auto status = std::dynamic_pointer_cast<WfsStatus>(ctx->getStatus());
            ASSERT_NE(status, nullptr);
            EXPECT_EQ(status->getCode(), WfsCode::InvalidArgument);
            EXPECT_EQ(status->getMessage(), row.message);
        }
    }
    // A relative path (a link target) comes back as the same string, untouched.
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto relative = urlStr("a/../b");
    EXPECT_EQ(WfsUrl::getStandardPath(ctx, relative), relative);
    EXPECT_TRUE(ctx->isOk());
    EXPECT_EQ(WfsUrl::getStandardPath(ctx, nullptr), nullptr);
}

TEST(WfsUrlPaths, Helpers) {
    EXPECT_EQ(*WfsUrl::pathToKvyPath(urlStr("/")), "");
    EXPECT_EQ(*WfsUrl::pathToKvyPath(urlStr("/a/b/")), "a/b/");
    EXPECT_EQ(*WfsUrl::pathToKvyPath(urlStr("//a")), "/a");
    EXPECT_EQ(*WfsUrl::pathToKvyPath(urlStr("a")), "a");
    EXPECT_EQ(*WfsUrl::pathToKvyPath(urlStr("")), "");

    EXPECT_EQ(*WfsUrl::getPathFromUrl(urlStr("kvy://bucket.endpoint/a/b/")), "/a/b");
    auto plain = urlStr("/a/b");
    EXPECT_EQ(WfsUrl::getPathFromUrl(plain), plain);
    EXPECT_EQ(WfsUrl::getPathFromUrl(urlStr("")), nullptr);
    EXPECT_EQ(*WfsUrl::getPathFromUrl(urlStr("kvy://b c/x")), "");

    EXPECT_EQ(*WfsUrl::GetAbsPath(urlStr("/user/x"), urlStr("f")), "/user/x/f");
    EXPECT_EQ(*WfsUrl::GetAbsPath(urlStr("/"), urlStr("f")), "//f");

    WfsUrl::StringList pieces{urlStr("keep")};
    WfsUrl::splitStringWithSpace(urlStr("//a///b/"), "/", pieces);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(*pieces[1], "a");
    EXPECT_EQ(*pieces[2], "b");
    WfsUrl::StringList one;
    WfsUrl::splitStringWithSpace(urlStr("abc"), "/", one);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(*one[0], "abc");
    WfsUrl::StringList whole;
    WfsUrl::splitStringWithSpace(urlStr("a/b"), "", whole);
    EXPECT_EQ(whole.size(), 1u);

    auto components = WfsUrl::getComponents(urlStr("/a/b/c"));
    EXPECT_EQ(components->size(), 3u);
}

TEST(WfsUrlInit, UserInfoPieces) {
    struct Row {
        const char* url;
        bool ok;
        const char* first;
        const char* second;
        const char* third;  // nullptr: left null
    };
    const Row rows[] = {
        {"kvyhdfs://bucket.ns/a/b", true, "", "", ""},
        {"kvyhdfs://id:key@bucket.ns/a/b", true, "id", "key", nullptr},
        {"kvyhdfs://id:key:token@bucket.ns/a/b", true, "id", "key", "token"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        auto ctx = std::make_shared<WdoHandleCtx>();
        WfsUrl url(urlStr(row.url));
        url.init(ctx);
        EXPECT_EQ(ctx->isOk(), row.ok);
        EXPECT_EQ(*url.getUserInfoFirst(), row.first);
        EXPECT_EQ(*url.getUserInfoSecond(), row.second);
        if (row.third) {
            EXPECT_EQ(*url.getUserInfoThird(), row.third);
        } else {
            EXPECT_EQ(url.getUserInfoThird(), nullptr);
        }
        EXPECT_EQ(*url.getRawPath(), "/a/b");
        EXPECT_EQ(*url.getKvyPath(), "a/b");
    }
}

TEST(WfsUrlInit, ErrorsNeverShowUserInfo) {
    for (const char* url : {"kvyhdfs://secretid@bucket.ns/a", "kvyhdfs://a:b:c:secretd@bucket.ns/a"}) {
        SCOPED_TRACE(url);
        auto ctx = std::make_shared<WdoHandleCtx>();
        WfsUrl parsed(urlStr(url));
        parsed.init(ctx);
        EXPECT_EQ(ctx->getStatus()->code, 4112);
        const std::string message = *ctx->getStatus()->message;
        EXPECT_EQ(message.rfind("Invalid user info ", 0), 0u) << message;
        EXPECT_EQ(message.find("secret"), std::string::npos) << message;
        EXPECT_EQ(*parsed.getKvyPath(), "a");
    }
    auto ctx = std::make_shared<WdoHandleCtx>();
    WfsUrl invalid(urlStr("kvyhdfs://id:secret@b c/p"));
    invalid.init(ctx);
    EXPECT_EQ(ctx->getStatus()->code, 4112);
    EXPECT_EQ(*ctx->getStatus()->message, "Invalid url for the path kvyhdfs://******@b c/p");
    EXPECT_EQ(invalid.getRawPath(), nullptr);
}

TEST(WfsUrlInit, BucketAndValidity) {
    auto ctx = std::make_shared<WdoHandleCtx>();
    WfsUrl noBucket(urlStr("local:///tmp/x"));
    noBucket.init(ctx);
    EXPECT_EQ(*ctx->getStatus()->message, "Empty bucket");
    EXPECT_EQ(*noBucket.getKvyPath(), "tmp/x");

    auto bare = std::make_shared<WdoHandleCtx>();
    WfsUrl barePath(urlStr("/a/b"));
    barePath.init(bare);
    EXPECT_EQ(bare->getStatus()->code, 4112);
    EXPECT_EQ(*bare->getStatus()->message, "Invalid url for the path /a/b");

    auto glob = std::make_shared<WdoHandleCtx>();
    WfsUrl globbed(urlStr("kvyhdfs://bucket.ns/a*/b/c*"));
    globbed.init(glob);
    EXPECT_TRUE(glob->isOk());
}

}  // namespace
