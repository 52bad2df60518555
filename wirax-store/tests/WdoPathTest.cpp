#include "wirax-store/core/WdoPath.h"

#include <gtest/gtest.h>

#include <thread>

#include "wirax-store/core/WdoHandleCtx.h"

namespace {

std::shared_ptr<WdoPath> parsedPath(const std::string& text) {
    auto path = std::make_shared<WdoPath>(std::make_shared<std::string>(text));
    path->init(std::make_shared<WdoHandleCtx>());
    return path;
}

TEST(WdoPathTest, ParsesTheParts) {
    struct Case {
        std::string text;
        bool valid;
        std::string scheme, userInfo, host, bucket, endpoint;
        int32_t port;
        std::string path, query;
    };
    const Case cases[] = {
        {"kvy://bucket.endpoint.example:80/dir/file", true, "kvy", "", "bucket.endpoint.example", "bucket",
         "endpoint.example", 80, "/dir/file", ""},
        {"kvy://bucket", true, "kvy", "", "bucket", "bucket", "", -1, "/", ""},
        {"kvy://bucket/dir/?x=1", true, "kvy", "", "bucket", "bucket", "", -1, "/dir/?x=1", ""},
        {"kvy://bucket?x=1", true, "kvy", "", "bucket", "bucket", "", -1, "/", "x=1"},
        {"hdfs://id:secret@nn.example:8020/a", true, "hdfs", "id:secret", "nn.example", "nn", "example", 8020, "/a",
         ""},
        {"kvy://bucket:/p", true, "kvy", "", "bucket", "bucket", "", 0, "/p", ""},
        {"kvy://:80/p", true, "kvy", "", ":80", ":80", "", -1, "/p", ""},
        {"kvy://b:x80/p", true, "kvy", "", "b:x80", "b:x80", "", -1, "/p", ""},
        // User info is taken once; a later '@' stays in the host. It may even come before the scheme.
        {"kvy://a@b@c/p", true, "kvy", "a", "b@c", "b@c", "", -1, "/p", ""},
        {"u@kvy://h/p", true, "kvy", "u", "h", "h", "", -1, "/p", ""},
        {"kvy://b:65535/p", true, "kvy", "", "b", "b", "", 65535, "/p", ""},
        {"kvy://b:000080/p", true, "kvy", "", "b", "b", "", 80, "/p", ""},
        {"kvy://b/p#frag ment", true, "kvy", "", "b", "b", "", -1, "/p#frag ment", ""},
        {"kvy://b#frag", true, "kvy", "", "b", "b", "", -1, "/", ""},
        {"local:///tmp/x", true, "local", "", "", "", "", -1, "/tmp/x", ""},
        {"wirax:///tmp/x", true, "wirax", "", "", "", "", -1, "/tmp/x", ""},
        {"  kvy://b/p", true, "kvy", "", "b", "b", "", -1, "/p", ""},
        {"kvy://b   ", true, "kvy", "", "b", "b", "", -1, "/", ""},
        {"kvy://b?q=1  ", true, "kvy", "", "b", "b", "", -1, "/", "q=1"},
        {"/dir/file", false, "", "", "", "", "", -1, "/dir/file", ""},
        {"", false, "", "", "", "", "", -1, "/", ""},
        {"kvy:///x", false, "kvy", "", "", "", "", -1, "/x", ""},
        {"kvy://b c/p", false, "kvy", "", "b", "b", "", -1, "/", ""},
        {"kvy://b?q=1 x", false, "kvy", "", "b", "b", "", -1, "/", "q=1"},
        // A port beyond the port range is refused, never wrapped into another port.
        {"kvy://b:4294967376/p", false, "kvy", "", "b", "b", "", -1, "/p", ""},
        {"kvy://b:65536/p", false, "kvy", "", "b", "b", "", -1, "/p", ""},
        {"kvy://b:123456789012345678901234567890/p", false, "kvy", "", "b", "b", "", -1, "/p", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto p = parsedPath(c.text);
        EXPECT_EQ(p->valid, c.valid);
        EXPECT_EQ(*p->scheme, c.scheme);
        EXPECT_EQ(*p->userInfo, c.userInfo);
        EXPECT_EQ(*p->host, c.host);
        EXPECT_EQ(*p->bucket, c.bucket);
        EXPECT_EQ(*p->endpoint, c.endpoint);
        EXPECT_EQ(p->port, c.port);
        EXPECT_EQ(*p->path, c.path);
        EXPECT_EQ(*p->query, c.query);
    }
}

TEST(WdoPathTest, BucketIsTheHostObjectWhenTheHostHasNoDot) {
    auto p = parsedPath("kvy://bucket");
    EXPECT_EQ(p->bucket, p->host);
    auto dotted = parsedPath("kvy://b.e");
    EXPECT_NE(dotted->bucket, dotted->host);
}

TEST(WdoPathTest, RebuildsRootParentKeyAndText) {
    struct Case {
        std::string text;
        std::string getPath, root, parent, objectKey, toString;
    };
    const Case cases[] = {
        {"kvy://bucket.endpoint.example:80/dir/file", "/dir/file", "kvy://bucket.endpoint.example:80",
         "kvy://bucket.endpoint.example:80/dir", "dir/file", "kvy://bucket.endpoint.example:80/dir/file"},
        {"kvy://bucket", "/", "kvy://bucket", "kvy://bucket/", "", "kvy://bucket/"},
        {"kvy://bucket/dir/?x=1", "/dir/?x=1", "kvy://bucket", "kvy://bucket/dir", "dir/?x=1", "kvy://bucket/dir/?x=1"},
        {"kvy://bucket?x=1", "/", "kvy://bucket", "kvy://bucket/", "", "kvy://bucket/"},
        {"kvy://bucket/dir/", "/dir", "kvy://bucket", "kvy://bucket/", "dir/", "kvy://bucket/dir/"},
        {"hdfs://id@nn:8020/a/b", "/a/b", "hdfs://id@nn:8020", "hdfs://id@nn:8020/a", "a/b", "hdfs://id@nn:8020/a/b"},
        {"kvy://bucket:/p", "/p", "kvy://bucket:0", "kvy://bucket:0/", "p", "kvy://bucket:0/p"},
        {"kvy://b//", "/", "kvy://b", "kvy://b/", "/", "kvy://b//"},
        {"kvy://b///", "//", "kvy://b", "kvy://b/", "//", "kvy://b///"},
        {"local:///tmp/x", "/tmp/x", "local://", "local:///tmp", "tmp/x", "local:///tmp/x"},
        {"/dir/file", "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto p = parsedPath(c.text);
        EXPECT_EQ(*p->getPath(), c.getPath);
        EXPECT_EQ(*p->getRoot(), c.root);
        EXPECT_EQ(*p->getParent(), c.parent);
        EXPECT_EQ(*p->getObjectKey(), c.objectKey);
        EXPECT_EQ(*p->toString(), c.toString);
    }
}

TEST(WdoPathTest, GetPathSharesThePathUnlessItCutsASlash) {
    auto p = parsedPath("kvy://b/dir");
    EXPECT_EQ(p->getPath(), p->path);
    auto root = parsedPath("kvy://b/");
    EXPECT_EQ(root->getPath(), root->path);
    auto trailing = parsedPath("kvy://b/dir/");
    EXPECT_NE(trailing->getPath(), trailing->path);
}

TEST(WdoPathTest, ToStringKeepsOrReplacesTheStoredText) {
    auto same = parsedPath("kvy://b/p");
    const auto original = same->text;
    EXPECT_EQ(same->toString(), original) << "an equal stored text is returned as it is";

    auto spaced = parsedPath("  kvy://b/p");
    auto rebuilt = spaced->toString();
    EXPECT_EQ(*rebuilt, "kvy://b/p");
    EXPECT_EQ(spaced->text, rebuilt) << "the stored text is replaced by the rebuilt one";
    EXPECT_EQ(spaced->toString(), rebuilt);

    auto query = parsedPath("kvy://bucket?x=1");
    EXPECT_EQ(*query->toString(), "kvy://bucket/");
    EXPECT_EQ(*query->text, "kvy://bucket/");
}

TEST(WdoPathTest, SetPath) {
    struct Case {
        std::shared_ptr<std::string> path;
        std::string expected;
    };
    const Case cases[] = {
        {std::make_shared<std::string>("a/b"), "/a/b"},
        {std::make_shared<std::string>("/x/y/"), "/x/y/"},
        {std::make_shared<std::string>(""), "/"},
        {nullptr, "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        auto p = parsedPath("kvy://b/old");
        p->setPath(c.path);
        EXPECT_EQ(*p->path, c.expected);
        EXPECT_EQ(*p->toString(), "kvy://b" + c.expected);
    }
    auto taken = std::make_shared<std::string>("/kept");
    auto p = parsedPath("kvy://b/old");
    p->setPath(taken);
    EXPECT_EQ(p->path, taken) << "a path starting with '/' is taken over";

    auto invalid = parsedPath("/no/scheme");
    invalid->setPath(std::make_shared<std::string>("/x"));
    EXPECT_EQ(*invalid->path, "/no/scheme");
}

TEST(WdoPathTest, AbsentTextAndUnparsedValuesDoNotFail) {
    WdoPath absent(nullptr);
    absent.init(nullptr);
    EXPECT_FALSE(absent.valid);
    EXPECT_EQ(*absent.toString(), "");
    EXPECT_EQ(*absent.getPath(), "");

    WdoPath fresh(std::make_shared<std::string>("kvy://b/p"));
    EXPECT_TRUE(fresh.valid);
    EXPECT_EQ(*fresh.getPath(), "");
    EXPECT_EQ(*fresh.getObjectKey(), "");
    EXPECT_EQ(*fresh.path, "");
}

TEST(WdoPathTest, ConcurrentToStringOnASharedValue) {
    auto shared = parsedPath("   kvy://bucket/dir");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&shared] {
            for (int i = 0; i < 200; ++i) {
                EXPECT_EQ(*shared->toString(), "kvy://bucket/dir");
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
}

}  // namespace
