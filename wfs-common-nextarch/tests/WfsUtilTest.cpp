#include <gtest/gtest.h>

#include <pthread.h>

#include <regex>
#include <set>
#include <thread>

#include "wfs-common-nextarch/core/util/WfsUtil.h"

namespace {

std::shared_ptr<std::string> utilStr(const std::string& text) { return std::make_shared<std::string>(text); }

TEST(WfsUtilUtf8, AcceptsWellFormedText) {
    for (const std::string& text :
         {std::string(""), std::string("plain/ascii path"),
          std::string("\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80/\xEF\xBF\xBD"), std::string("\xF4\x8F\xBF\xBF")}) {
        EXPECT_TRUE(WfsUtil::utf8Check(utilStr(text))) << text;
    }
}

TEST(WfsUtilUtf8, RefusesMalformedText) {
    const std::vector<std::string> bad = {
        "\xC0\x80",          // overlong two-byte form
        "\xC1\xBF",          // overlong two-byte form
        "\xE0\x80\x80",      // overlong three-byte form
        "\xED\xA0\x80",      // surrogate
        "\xEF\xBF\xBF",      // U+FFFF
        "\xEF\xBF\xBE",      // U+FFFE
        "\xF0\x80\x80\x80",  // overlong four-byte form
        "\xF4\x90\x80\x80",  // beyond U+10FFFF
        "\xF5\x80\x80\x80",  // lead byte above F4
        "\x80",              // continuation without lead
        "\xFF",              // no such prefix
        "ab\xC3",            // two-byte lead as the last byte
        "\xE4\xB8",          // three-byte sequence cut short
        "\xC3\x28",          // bad continuation
    };
    for (const auto& text : bad) {
        EXPECT_FALSE(WfsUtil::utf8Check(utilStr(text))) << testing::PrintToString(text);
    }
}

TEST(WfsUtil, FastParsers) {
    EXPECT_EQ(WfsUtil::fastStoll("-"), 0);
    EXPECT_EQ(WfsUtil::fastStoll(""), 0);
    EXPECT_EQ(WfsUtil::fastStoll("-12"), -12);
    EXPECT_EQ(WfsUtil::fastStoll("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(WfsUtil::fastStoll("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(WfsUtil::fastStoull("12"), 12u);
    EXPECT_EQ(WfsUtil::fastStoull("18446744073709551615"), UINT64_MAX);
}

TEST(WfsUtil, PercentEncodeIntoABuffer) {
    char buffer[64];
    EXPECT_EQ(WfsUtil::encode(buffer, "a b/c", 5), 0);
    EXPECT_STREQ(buffer, "a%20b%2Fc");
    EXPECT_EQ(WfsUtil::encode(buffer, "a b/c", 3), -1);
    EXPECT_STREQ(buffer, "a%20b");
    EXPECT_EQ(WfsUtil::encode(buffer, "-._~\xC8+", 6), 0);
    EXPECT_STREQ(buffer, "-._~%C8%2B");
}

TEST(WfsUtil, PercentDecode) {
    struct Row {
        const char* source;
        int result;
        const char* text;
    };
    const Row rows[] = {
        {"a%2Fb+c", 0, "a/b c"}, {"a%2", -1, "a"}, {"%zz", -1, ""}, {"%2b%2B", 0, "++"}, {"x%", -1, "x"},
    };
    for (const auto& row : rows) {
        char buffer[32];
        EXPECT_EQ(WfsUtil::decode(row.source, buffer), row.result) << row.source;
        EXPECT_STREQ(buffer, row.text) << row.source;
    }
    char buffer[4] = "xyz";
    EXPECT_EQ(WfsUtil::decode(nullptr, buffer), 0);
    EXPECT_STREQ(buffer, "");

    // What encode writes, decode reads back, '+' included.
    char encoded[128];
    char decoded[64];
    const char* original = "/dir/a+b c%/\xE4\xB8\xAD";
    ASSERT_EQ(WfsUtil::encode(encoded, original, 40), 0);
    ASSERT_EQ(WfsUtil::decode(encoded, decoded), 0);
    EXPECT_STREQ(decoded, original);
}

TEST(WfsUtil, UrlEncodeWithSafeCharacters) {
    EXPECT_EQ(*WfsUtil::urlEncode(utilStr("a/b c~"), ""), "a%2Fb%20c~");
    EXPECT_EQ(*WfsUtil::urlEncode(utilStr("a/b c~"), "/"), "a/b%20c~");
    EXPECT_EQ(*WfsUtil::urlEncode(utilStr("\xC3\xA9"), ""), "%C3%A9");
}

TEST(WfsUtil, PathShapes) {
    EXPECT_EQ(*WfsUtil::concatPath(utilStr("/x/"), utilStr("/y")), "/x/y");
    EXPECT_EQ(*WfsUtil::concatPath(utilStr("/x"), utilStr("y")), "/x/y");
    EXPECT_EQ(*WfsUtil::concatPath(nullptr, utilStr("y")), "/y");
    EXPECT_EQ(*WfsUtil::concatPath(utilStr(""), utilStr("/y")), "/y");
    EXPECT_EQ(*WfsUtil::concatPath(utilStr("/x"), utilStr("")), "/x/");
    EXPECT_EQ(*WfsUtil::concatPath(utilStr("/x//"), utilStr("/y")), "/x//y");

    EXPECT_EQ(*WfsUtil::maybeAddTrailingSlash(utilStr("/a")), "/a/");
    EXPECT_EQ(*WfsUtil::maybeAddTrailingSlash(utilStr("/a/")), "/a/");
    EXPECT_EQ(*WfsUtil::maybeAddTrailingSlash(nullptr), "");

    EXPECT_EQ(*WfsUtil::pathToLegalPath(utilStr("/a/b///")), "/a/b");
    EXPECT_EQ(*WfsUtil::pathToLegalPath(utilStr("/")), "/");
    EXPECT_EQ(*WfsUtil::pathToLegalPath(utilStr("///")), "/");
    EXPECT_EQ(*WfsUtil::pathToLegalPath(utilStr("")), "");
    EXPECT_EQ(*WfsUtil::pathToLegalPath(nullptr), "");
}

TEST(WfsUtil, UuidsAreDistinctAndWellFormed) {
    const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    auto a = WfsUtil::getUuid();
    auto b = WfsUtil::getUuid();
    EXPECT_TRUE(std::regex_match(*a, shape)) << *a;
    EXPECT_NE(*a, *b);
}

TEST(WfsUtil, RandomRangesStayInBounds) {
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        EXPECT_EQ(WfsUtil::thread_safe_rand_range_int32(5, 5), 5);
        const int v = WfsUtil::thread_safe_rand_range_int32(-2, 2);
        ASSERT_GE(v, -2);
        ASSERT_LE(v, 2);
        seen.insert(v);
        const int64_t w = WfsUtil::thread_safe_rand_range_int64(INT64_MAX - 1, INT64_MAX);
        ASSERT_GE(w, INT64_MAX - 1);
    }
    EXPECT_EQ(seen.size(), 5u);
}

TEST(WfsUtil, SignalMaskIsBlockedAndRestored) {
    const sigset_t old = ThreadBlockSignal();
    sigset_t current;
    pthread_sigmask(SIG_SETMASK, nullptr, &current);
    EXPECT_TRUE(sigismember(&current, SIGTERM));
    EXPECT_TRUE(sigismember(&current, SIGUSR2));
    bool childBlocked = false;
    std::thread child([&] {
        sigset_t mask;
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        childBlocked = sigismember(&mask, SIGINT) == 1;
    });
    child.join();
    EXPECT_TRUE(childBlocked);
    ThreadUnBlockSignal(old);
    pthread_sigmask(SIG_SETMASK, nullptr, &current);
    EXPECT_EQ(sigismember(&current, SIGTERM), sigismember(&old, SIGTERM));
}

}  // namespace
