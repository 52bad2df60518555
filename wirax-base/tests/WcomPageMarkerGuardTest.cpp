/*
 * Tests the guard that stops a paged listing from looping when a next marker makes no progress.
 * Each marker goes through advance(), which either accepts it as the current one or refuses it and
 * leaves a reason in refusal(). Ordered keys and numbers must rise above the current marker, while
 * opaque tokens may come in any order but must not repeat one already used, including the caller's
 * first.
 */
#include "wirax-base/core/WcomPageMarkerGuard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Kind = WcomPageMarkerGuard::Kind;

// Feeds the next markers of a walk's truncated pages one by one: the index of the first one
// refused (-1 when all pass) and the refusal.
struct Walked {
    // Stays -1 when no marker was refused, since 0 is a valid index.
    int refusedAt = -1;
    std::string refusal;
    std::string current;
};

Walked walk(Kind kind, const std::string& first, const std::vector<std::string>& nexts) {
    WcomPageMarkerGuard guard(kind, first);
    Walked out;
    for (size_t i = 0; i < nexts.size(); ++i) {
        // advance() accepts text as well as int64_t, and the string_view selects the text form.
        // The walk ends at the first refusal, so later markers in a case are not fed.
        if (!guard.advance(std::string_view(nexts[i]))) {
            out.refusedAt = static_cast<int>(i);
            out.refusal = guard.refusal();
            break;
        }
    }
    out.current = guard.current();
    return out;
}

TEST(WcomPageMarkerGuardTest, RefusesEveryMarkerThatDoesNotMovePastTheOnesUsed) {
    struct Case {
        const char* name;
        Kind kind;
        std::string first;
        std::vector<std::string> nexts;
        int refusedAt;
        const char* refusal;  // a part of the reason
    } cases[] = {
        {"ordered keys that rise", Kind::kOrderedKey, "", {"a", "b", "b/c", "c"}, -1, ""},
        {"ordered: empty on the first page", Kind::kOrderedKey, "", {""}, 0, "without a next marker"},
        {"ordered: empty later", Kind::kOrderedKey, "", {"a", ""}, 1, "without a next marker"},
        {"ordered: the same again", Kind::kOrderedKey, "", {"m", "m"}, 1, "is the marker it started after"},
        {"ordered: the caller's first again", Kind::kOrderedKey, "k", {"k"}, 0, "started after"},
        {"ordered: a, b, a", Kind::kOrderedKey, "", {"a", "b", "a", "b"}, 2, "does not move past \"b\""},
        {"ordered: before the first", Kind::kOrderedKey, "k", {"j"}, 0, "does not move past \"k\""},
        // Byte order: a byte above 0x7f sorts after every ASCII byte.
        {"ordered: bytes compare unsigned", Kind::kOrderedKey, "", {"z", "\xc3\xa9"}, -1, ""},
        {"ordered: and never back below them", Kind::kOrderedKey, "", {"\xc3\xa9", "z"}, 1, "does not move past"},
        {"opaque tokens in any order", Kind::kOpaque, "", {"t9", "t1", "t5"}, -1, ""},
        {"opaque: empty", Kind::kOpaque, "", {"t1", ""}, 1, "without a next marker"},
        {"opaque: the same again", Kind::kOpaque, "", {"t1", "t1"}, 1, "started after"},
        {"opaque: a, b, a", Kind::kOpaque, "", {"a", "b", "a", "b"}, 2, "\"a\" was used before"},
        {"opaque: a longer cycle", Kind::kOpaque, "", {"a", "b", "c", "d", "b"}, 4, "\"b\" was used before"},
        {"opaque: back to the caller's first", Kind::kOpaque, "s", {"t", "s"}, 1, "was used before"},
    };
    for (const auto& c : cases) {
        const auto out = walk(c.kind, c.first, c.nexts);
        EXPECT_EQ(out.refusedAt, c.refusedAt) << c.name;
        // Searching for an empty string succeeds at position 0, so the passing cases meet this
        // check whatever the refusal holds.
        EXPECT_NE(out.refusal.find(c.refusal), std::string::npos) << c.name << ": " << out.refusal;
        // Counts the accepted markers. For a, b, a, b refused at index 2 it is 2, so the current
        // marker must be "b"; refused at index 0 it is 0, and the caller's first marker must
        // remain.
        const size_t kept = c.refusedAt < 0 ? c.nexts.size() : static_cast<size_t>(c.refusedAt);
        EXPECT_EQ(out.current, kept ? c.nexts[kept - 1] : c.first) << c.name << ": a refusal keeps the marker";
    }
}

TEST(WcomPageMarkerGuardTest, NumbersMustRise) {
    WcomPageMarkerGuard guard(WcomPageMarkerGuard::Kind::kOrderedKey);
    EXPECT_FALSE(guard.advance(int64_t{0})) << "part numbers start after 0";
    EXPECT_TRUE(guard.advance(int64_t{3}));
    EXPECT_TRUE(guard.advance(int64_t{1000}));
    EXPECT_FALSE(guard.advance(int64_t{1000}));
    // Numbers compare by value: 7 lies below 1000, although as text "7" would sort after "1000".
    EXPECT_FALSE(guard.advance(int64_t{7}));
    EXPECT_EQ(guard.refusal(), "whose next marker 7 does not move past 1000");
    // Refused markers are not counted; just 3 and 1000 were accepted.
    EXPECT_EQ(guard.advances(), 2u);
}

TEST(WcomPageMarkerGuardTest, ALongWalkPassesAndALongMarkerIsShownCut) {
    // Ten thousand pages of distinct tokens: none is mistaken for one used before.
    WcomPageMarkerGuard opaque(WcomPageMarkerGuard::Kind::kOpaque);
    // 10007 is prime and does not divide 7919, so multiplying by i below 10007 gives a different
    // remainder each time. The tokens are thus distinct but not in rising order.
    for (int i = 0; i < 10000; ++i) ASSERT_TRUE(opaque.advance("token-" + std::to_string(i * 7919 % 10007))) << i;
    EXPECT_EQ(opaque.advances(), 10000u);

    const std::string key(5000, 'k');
    WcomPageMarkerGuard ordered(WcomPageMarkerGuard::Kind::kOrderedKey, key);
    EXPECT_FALSE(ordered.advance(key));
    // The 5000-byte marker would alone exceed this bound, so the message must shorten it and state
    // the full length instead.
    EXPECT_LT(ordered.refusal().size(), 300u) << ordered.refusal();
    EXPECT_NE(ordered.refusal().find("(5000 bytes)"), std::string::npos) << ordered.refusal();
}

}  // namespace
