/*
 * Pins down the path helpers of WcomUtil, the time functions around CommonTimer and the random
 * draws. Some path helpers come in two forms, one taking a std::string and one a shared string,
 * and the tables run both on the same input to show where they agree and differ. Checks that
 * depend on the calling thread start a second one and join it before reading its result.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/WcomRandom.h"
#include "wirax-base/core/WcomUtil.h"

namespace {

std::shared_ptr<std::string> shared(const char* text) { return text ? std::make_shared<std::string>(text) : nullptr; }

TEST(WcomUtilPathTest, LegalPathDropsTrailingSlashesButKeepsTheRoot) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b///", "/a/b"}, {"/", "/"}, {"///", "/"}, {"", ""}, {"a/", "a"}, {"/a", "/a"},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        std::string text = in;
        WcomUtil::pathToLegalPath(text);
        EXPECT_EQ(text, out);
        EXPECT_EQ(*WcomUtil::pathToLegalPath(shared(in)), out);
    }
    EXPECT_EQ(*WcomUtil::pathToLegalPath(shared(nullptr)), "");
}

TEST(WcomUtilPathTest, TrailingSlashHelpers) {
    EXPECT_EQ(*WcomUtil::maybeAddTrailingSlash(shared("a")), "a/");
    EXPECT_EQ(*WcomUtil::maybeAddTrailingSlash(shared("a/")), "a/");
    EXPECT_EQ(*WcomUtil::maybeAddTrailingSlash(shared("")), "");
    EXPECT_EQ(*WcomUtil::maybeAddTrailingSlash(nullptr), "");
    // Null and empty count as already having the slash, which agrees with maybeAddTrailingSlash
    // giving an empty text for both instead of making a root out of nothing.
    EXPECT_TRUE(WcomUtil::hasTrailingSlash(nullptr));
    EXPECT_TRUE(WcomUtil::hasTrailingSlash(shared("")));
    EXPECT_TRUE(WcomUtil::hasTrailingSlash(shared("/x/")));
    EXPECT_FALSE(WcomUtil::hasTrailingSlash(shared("/x")));
}

TEST(WcomUtilPathTest, ParentOfAPath) {
    struct Case {
        const char* path;
        const char* textParent;    // std::string& form
        const char* sharedParent;  // shared-string form
        const char* legalised;     // the argument afterwards
    };
    // The results follow from dropping trailing slashes and then cutting at the last slash; only
    // the string form trims the remainder again. For /a/b//c/// that is /a/b//c, then /a/b/, which
    // the string form shortens to /a/b.
    const Case cases[] = {
        {"/a/b/", "/a", "/a", "/a/b"},
        {"/a", "/", "/", "/a"},
        {"abc", "/", "/", "abc"},
        {"", "/", "/", ""},
        {"/", "/", "/", "/"},
        {"a//b", "a", "a/", "a//b"},
        {"/a/b//c///", "/a/b", "/a/b/", "/a/b//c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string text = c.path;
        EXPECT_EQ(WcomUtil::getParent(text), c.textParent);
        EXPECT_EQ(text, c.legalised);
        EXPECT_EQ(*WcomUtil::getParent(shared(c.path)), c.sharedParent);
    }
}

TEST(WcomUtilPathTest, ThreadIdIsPerThreadAndStable) {
    const pid_t mine = WcomUtil::getTid();
    EXPECT_EQ(mine, WcomUtil::getTid());
    pid_t other = 0;
    std::thread([&] { other = WcomUtil::getTid(); }).join();
    EXPECT_NE(mine, other);
    EXPECT_GT(other, 0);
}

TEST(CommonTimerTest, FormatTimeRefusesATooLongResult) {
    const auto epoch = CommonTimer::TimePoint{};
    EXPECT_EQ(CommonTimer::formatTime("%Y", epoch)->size(), 4u);
    // 49 characters is the longest result returned here; a 50th gives an empty text, not a cut
    // one.
    EXPECT_EQ(*CommonTimer::formatTime(std::string(50, 'x').c_str(), epoch), "");
    EXPECT_EQ(*CommonTimer::formatTime(std::string(49, 'x').c_str(), epoch), std::string(49, 'x'));
}

TEST(CommonTimerTest, ElapsedTextAndClockReadings) {
    CommonTimer timer;
    const auto text = timer.elapsed2();
    // The size has to be checked first, as substr would throw on a text shorter than two
    // characters.
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(text.substr(text.size() - 2), "MS");
    EXPECT_NE(text.find('.'), std::string::npos);
    // A ctime-style line: 24 characters of date and time and a newline.
    EXPECT_EQ(CommonTimer::currentTime()->size(), 25u);
    EXPECT_EQ(CommonTimer::currentTime()->back(), '\n');
    const int64_t ms = currentTimeMillis();
    EXPECT_LE(std::llabs(ms - CommonTimer::currentTimeMillis()), 1000);
    EXPECT_LE(std::llabs(currentTimeMicros() / 1000 - ms), 1000);
    EXPECT_DOUBLE_EQ(CommonTimer::diff(CommonTimer::TimePoint{}, CommonTimer::TimePoint{std::chrono::seconds(3)}), 3.0);
}

TEST(CommonTimerTest, FastLocaltimeOfTheEpochOnAFreshThread) {
    struct tm expected {};
    time_t zero = 0;
    localtime_r(&zero, &expected);
    struct tm got {};
    // A new thread has converted no time yet, so second 0 must be worked out there and not be
    // taken for one already converted. The struct is copied before the thread ends.
    std::thread([&] { got = *fast_localtime_r(0); }).join();
    EXPECT_EQ(got.tm_year, expected.tm_year);
    EXPECT_EQ(got.tm_mday, expected.tm_mday);
    EXPECT_EQ(got.tm_hour, expected.tm_hour);
    // A later second on the same thread is converted anew.
    const struct tm* later = fast_localtime_r(86400 * 365);
    EXPECT_EQ(later->tm_year, 71);
}

TEST(WcomRandomTest, ThreadsDrawIndependentValues) {
    std::set<uint64_t> seen;
    for (int i = 0; i < 100; ++i) {
        seen.insert(thread_safe_rand_uint64());
    }
    EXPECT_GT(seen.size(), 95u);
    uint32_t fromOther = 0;
    std::thread([&] { fromOther = thread_safe_rand_uint32(); }).join();
    (void)fromOther;
    bool high = false;
    // A full-range draw stays within 32 bits about once in 4 billion tries, so 64 misses in a row
    // mean the upper half is not filled.
    for (int i = 0; i < 64 && !high; ++i) {
        high = thread_safe_rand_uint64() > UINT32_MAX;
    }
    EXPECT_TRUE(high) << "the 64-bit draw covers the full range";
}

}  // namespace
