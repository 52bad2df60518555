/*
 * Pins down the edge cases of a set of string helpers that work on shared strings, C strings and
 * raw bytes: conversion, comparison, parsing, joining, trimming, replacing and splitting. Null,
 * empty and blank input get the most attention, because the helpers treat them differently from
 * one another. Several functions return their result through an out-parameter or change a string
 * in place, so the tests also check what is left there after a failure. Many tests run a table of
 * cases and name the current one with SCOPED_TRACE.
 */
#include "wirax-store/core/WdoStrUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

using StrPtr = std::shared_ptr<std::string>;

StrPtr strOf(const char* text) { return std::make_shared<std::string>(text); }

// Writes a null element as "<null>", so that a list comparison can tell it from an empty string.
std::vector<std::string> strTexts(const WdoStrUtil::StringList& list) {
    std::vector<std::string> texts;
    for (const auto& item : list) {
        texts.push_back(item ? *item : "<null>");
    }
    return texts;
}

TEST(WdoStrUtilTest, MakingStrings) {
    // The smallest 64-bit value has no positive counterpart, so a conversion that negates it first
    // would overflow.
    EXPECT_EQ(*WdoStrUtil::toPtr(int64_t{LLONG_MIN}), "-9223372036854775808");
    EXPECT_EQ(*WdoStrUtil::toPtr(int32_t{-42}), "-42");
    // The cast selects the C-string overload. Null becomes an empty string here, and so does a
    // null shared pointer below, so the result can be dereferenced.
    EXPECT_EQ(*WdoStrUtil::toPtr(static_cast<const char*>(nullptr)), "");
    const StrPtr original = strOf("abc");
    const StrPtr copy = WdoStrUtil::toPtr(original);
    EXPECT_EQ(*copy, "abc");
    EXPECT_NE(copy, original) << "a copy, never the argument";
    EXPECT_EQ(*WdoStrUtil::toPtr(StrPtr()), "");
    EXPECT_EQ(WdoStrUtil::toStrAllowingEmtpy(nullptr), "");
}

TEST(WdoStrUtilTest, EndKeyTailIsEighteenDelBytesBuiltOnce) {
    const std::string* tail = WdoStrUtil::getEndKeyTail();
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(*tail, std::string(18, '\x7f'));
    // Each call returns the same pointer. The string is shared by all callers and must not be
    // deleted by them.
    EXPECT_EQ(WdoStrUtil::getEndKeyTail(), tail);
}

TEST(WdoStrUtilTest, NullAndEmptyAreDifferentInComparisons) {
    EXPECT_TRUE(WdoStrUtil::equals(nullptr, nullptr));
    // Null equals only null. An empty string is a value of its own, and the case-insensitive forms
    // below keep to the same rule.
    EXPECT_FALSE(WdoStrUtil::equals(nullptr, strOf("")));
    EXPECT_TRUE(WdoStrUtil::equals(strOf("a"), strOf("a")));

    EXPECT_TRUE(WdoStrUtil::equalsIgnoreCase(StrPtr(), static_cast<const char*>(nullptr)));
    EXPECT_TRUE(WdoStrUtil::equalsIgnoreCase(strOf(""), ""));
    EXPECT_FALSE(WdoStrUtil::equalsIgnoreCase(strOf("x"), static_cast<const char*>(nullptr)));
    EXPECT_FALSE(WdoStrUtil::equalsIgnoreCase(StrPtr(), "x"));
    EXPECT_TRUE(WdoStrUtil::equalsIgnoreCase(strOf("HeLLo"), "hello"));
    EXPECT_FALSE(WdoStrUtil::equalsIgnoreCase(strOf("hello"), "hell"));
    // The C-string form stops at the first NUL of the shared string.
    EXPECT_TRUE(WdoStrUtil::equalsIgnoreCase(std::make_shared<std::string>("ab\0cd", 5), "AB"));

    EXPECT_TRUE(WdoStrUtil::equalsIgnoreCase(StrPtr(), StrPtr()));
    EXPECT_FALSE(WdoStrUtil::equalsIgnoreCase(StrPtr(), strOf("")));
    EXPECT_TRUE(WdoStrUtil::equalsIgnoreCase(std::string("ABC"), std::string("abc")));
}

TEST(WdoStrUtilTest, PrefixSuffixAndContainment) {
    struct Case {
        const char* text;
        const char* part;
        bool starts, ends, contains;
    };
    // An empty part is found at the start, at the end and inside of "abc". A null on either side
    // makes all three answers false, so null is not treated as empty here.
    const Case cases[] = {
        {"abc", "", true, true, true},         {"", "a", false, false, false},
        {"abc", "ab", true, false, true},      {"abc", "bc", false, true, true},
        {"abc", "abcd", false, false, false},  {nullptr, "a", false, false, false},
        {"abc", nullptr, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text ? c.text : "<null>") + " / " + (c.part ? c.part : "<null>"));
        EXPECT_EQ(WdoStrUtil::startsWith(c.text, c.part), c.starts);
        EXPECT_EQ(WdoStrUtil::endsWith(c.text, c.part), c.ends);
        EXPECT_EQ(WdoStrUtil::contains(c.text, c.part), c.contains);
    }
    EXPECT_TRUE(WdoStrUtil::contains(std::string("abc"), std::string("")));

    // The text must be longer than the suffix: "abc" does not count as ending with "abc", nor ""
    // with "", but "abc" does end with "".
    EXPECT_FALSE(WdoStrUtil::isEndWith("abc", "abc"));
    EXPECT_TRUE(WdoStrUtil::isEndWith("abc", ""));
    EXPECT_FALSE(WdoStrUtil::isEndWith("", ""));
    EXPECT_TRUE(WdoStrUtil::isEndWith("a.delta", ".delta"));

    const char data[] = {'x', '\0', 'y'};
    // The lengths are passed in, so a NUL is an ordinary byte and the last two bytes of data
    // match. With a length of 1, the suffix is longer than the data and the answer is false.
    EXPECT_TRUE(WdoStrUtil::binaryEndsWith(data, 3, "\0y", 2));
    EXPECT_FALSE(WdoStrUtil::binaryEndsWith(data, 1, "\0y", 2));
    EXPECT_TRUE(WdoStrUtil::binaryEndsWith(data, 3, "", 0));
    EXPECT_FALSE(WdoStrUtil::binaryEndsWith(nullptr, 3, "y", 1));
    EXPECT_FALSE(WdoStrUtil::binaryEndsWith(data, 3, "y", -1));
}

TEST(WdoStrUtilTest, FindFromListComparesTexts) {
    auto list = WdoStrUtil::asStringsPtr({strOf("a"), strOf("b"), strOf("b")});
    // "b" is in the list twice and the first one, at index 1, is returned. A missing text gives
    // end(), which must be checked before the iterator is dereferenced.
    EXPECT_EQ(WdoStrUtil::findFromList(list, "b") - list->begin(), 1);
    EXPECT_EQ(WdoStrUtil::findFromList(list, "c"), list->end());
}

TEST(WdoStrUtilTest, IntegerParsing) {
    struct Case {
        StrPtr text;
        bool ok;
        int32_t value;
    };
    // The value 99 marks an out-parameter that was not written, as a failed parse must leave it
    // alone. Blanks around the number are accepted. The limits are exact: -2147483648 fits, while
    // 2147483648 is one more than the largest int32_t.
    const Case cases[] = {
        {strOf("  -7"), true, -7},
        {strOf("+5"), true, 5},
        {strOf(" 12\t\n"), true, 12},
        {strOf("abc"), false, 99},
        {strOf(""), false, 99},
        {nullptr, false, 99},
        {strOf("-"), false, 99},
        {strOf("2147483648"), false, 99},
        {strOf("-2147483648"), true, INT32_MIN},
        // A number is the whole text: what follows the digits is not dropped.
        {strOf("123abc"), false, 99},
        {strOf("1e3"), false, 99},
        {strOf("4 5"), false, 99},
        {strOf("0x10"), false, 99},
        {std::make_shared<std::string>("7\0", 2), false, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? *c.text : "<null>");
        int32_t out = 99;
        EXPECT_EQ(WdoStrUtil::stoi(c.text, out), c.ok);
        EXPECT_EQ(out, c.value);
    }
    int64_t big = 1;
    EXPECT_TRUE(WdoStrUtil::stoll(strOf("9223372036854775807"), big));
    EXPECT_EQ(big, INT64_MAX);
    EXPECT_FALSE(WdoStrUtil::stoll(strOf("9223372036854775808"), big));
    EXPECT_EQ(big, INT64_MAX);
    // This number is 2 to the power of 64 and would come out as 0 if it wrapped around. It is
    // refused, and the earlier value stays.
    EXPECT_FALSE(WdoStrUtil::stoll(strOf("18446744073709551616"), big));
    EXPECT_FALSE(WdoStrUtil::stoll(strOf("12abc"), big));
    EXPECT_EQ(big, INT64_MAX);
}

TEST(WdoStrUtilTest, DoubleParsingTakesTheWholeFiniteText) {
    double out = -1;
    EXPECT_TRUE(WdoStrUtil::strToDouble(strOf("2.5"), out));
    EXPECT_EQ(out, 2.5);
    // Unlike the integer forms, a failed call can change the out-parameter, so the return value
    // has to be checked before the number is used.
    EXPECT_FALSE(WdoStrUtil::strToDouble(strOf("3.5abc"), out));
    EXPECT_EQ(out, 3.5) << "the parsed number stays in the out-parameter";
    // Set back to -1 so that the check below proves that texts without any number, and null, write
    // nothing.
    out = -1;
    EXPECT_FALSE(WdoStrUtil::strToDouble(strOf(""), out));
    EXPECT_FALSE(WdoStrUtil::strToDouble(nullptr, out));
    EXPECT_FALSE(WdoStrUtil::strToDouble(strOf("abc"), out));
    EXPECT_EQ(out, -1);
    EXPECT_FALSE(WdoStrUtil::strToDouble(strOf("nan"), out));
    // Too large for a double, so it would become infinity. Such a result is refused like "nan",
    // although the whole text was read.
    EXPECT_FALSE(WdoStrUtil::strToDouble(strOf("1e999"), out));
    // Zero and negative numbers are numbers.
    EXPECT_TRUE(WdoStrUtil::strToDouble(strOf("0"), out));
    EXPECT_EQ(out, 0.0);
    EXPECT_TRUE(WdoStrUtil::strToDouble(strOf("-4.25"), out));
    EXPECT_EQ(out, -4.25);
}

TEST(WdoStrUtilTest, BoolParsing) {
    struct Case {
        const char* text;
        bool ok, value;
    };
    // "10" and "01" fail, so the text is matched as a word and not read as a number.
    const Case cases[] = {{"true", true, true},   {"TrUe", true, true},  {"1", true, true},
                          {"FALSE", true, false}, {"0", true, false},    {"10", false, false},
                          {"01", false, false},   {"yes", false, false}, {"", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts as the opposite of the expected value. A success has to write it, and a failure
        // is noticed if it does: for "10", out starts as true and must still be true.
        bool out = !c.value;
        const bool untouched = out;
        EXPECT_EQ(WdoStrUtil::strToBool(strOf(c.text), out), c.ok);
        EXPECT_EQ(out, c.ok ? c.value : untouched);
    }
    bool out = true;
    EXPECT_FALSE(WdoStrUtil::strToBool(nullptr, out));
}

TEST(WdoStrUtilTest, ConcatAndAppend) {
    // A null part counts as empty in concat(), so the result is a string even when one side is
    // missing.
    EXPECT_EQ(*WdoStrUtil::concat(StrPtr(), "b"), "b");
    EXPECT_EQ(*WdoStrUtil::concat(strOf("a"), static_cast<const char*>(nullptr)), "a");
    EXPECT_EQ(*WdoStrUtil::concat(strOf("a"), strOf("b")), "ab");
    EXPECT_EQ(*WdoStrUtil::concat("/", StrPtr()), "/");

    EXPECT_EQ(WdoStrUtil::append(nullptr, nullptr), nullptr);
    // With a null target there is nothing to extend, so a new string is returned and the caller
    // must keep the result.
    auto fresh = WdoStrUtil::append(nullptr, strOf("x"));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(*fresh, "x");
    auto target = strOf("a");
    // An existing target comes back as the same pointer, so everyone who shares the string sees
    // the added text.
    EXPECT_EQ(WdoStrUtil::append(target, strOf("b")), target);
    EXPECT_EQ(*target, "ab") << "append works in place";
    EXPECT_EQ(WdoStrUtil::append(target, nullptr), target);
}

TEST(WdoStrUtilTest, SubStrCutsOnlyLongerTexts) {
    auto text = strOf("abcdef");
    // A text that is not longer than the limit is returned as the same object and not as a copy,
    // so a later change to the result would change the original.
    EXPECT_EQ(WdoStrUtil::subStr(text, 6), text);
    EXPECT_EQ(WdoStrUtil::subStr(text, 100), text);
    EXPECT_EQ(*WdoStrUtil::subStr(text, 0), "...");
    // The limit counts the characters kept; the three dots come on top, so a limit of 3 gives six
    // characters.
    EXPECT_EQ(*WdoStrUtil::subStr(text, 3), "abc...");
    EXPECT_EQ(*WdoStrUtil::subStrWithoutTail(text, 3), "abc");
    EXPECT_EQ(WdoStrUtil::subStr(nullptr, 3), nullptr);
    // The 7 bytes exceed the limit of 4, so the text is cut, but the result keeps only what stands
    // before the NUL.
    EXPECT_EQ(*WdoStrUtil::subStr(std::make_shared<std::string>("a\0bcdef", 7), 4), "a...");
}

TEST(WdoStrUtilTest, JoinSkipsNullAndEmptyElements) {
    EXPECT_EQ(*WdoStrUtil::joinStrings({strOf("a"), nullptr, strOf("b")}, ","), "a,b");
    // A null element leaves no trace, while an empty one still gets its separator, hence the comma
    // at the end.
    EXPECT_EQ(*WdoStrUtil::joinStrings({strOf("a"), strOf("")}, ","), "a,");
    EXPECT_EQ(*WdoStrUtil::joinStrings({}, ","), "");
}

TEST(WdoStrUtilTest, Trimming) {
    EXPECT_EQ(*WdoStrUtil::toTrim("   "), "   ") << "blanks only come back unchanged";
    EXPECT_EQ(*WdoStrUtil::toTrim(" a b "), "a b");
    EXPECT_EQ(*WdoStrUtil::toTrim("\ta\n"), "\ta\n") << "only ' ' is a blank";
    EXPECT_EQ(*WdoStrUtil::toTrim(""), "");
    auto text = strOf(" \t\r\nx ");
    // Differs from toTrim(): it changes the string in place, also removes tabs and line ends, and
    // leaves an empty string when nothing but white space was there. The blank at the end stays.
    WdoStrUtil::ltrim(text);
    EXPECT_EQ(*text, "x ");
    auto blank = strOf(" \t ");
    WdoStrUtil::ltrim(blank);
    EXPECT_EQ(*blank, "");
}

TEST(WdoStrUtilTest, ReplaceAllReportsALengthChange) {
    struct Case {
        const char* text;
        const char* pattern;
        const char* replacement;
        bool result;
        const char* after;
    };
    const Case cases[] = {
        {"aXbXc", "X", "Y", false, "aYbYc"},  // same length: replaced but false
        {"prefix-rest", "prefix-", "", true, "rest"},
        {"aaa", "aa", "b", true, "ba"},    // no overlapping matches
        {"abc", "b", "bb", true, "abbc"},  // the inserted text is not searched again
        {"abc", "", "x", false, "abc"},
        {"", "a", "x", false, ""},
        {"abc", "z", "x", false, "abc"},
        {"abc", nullptr, "x", false, "abc"},
        {"abc", "b", nullptr, false, "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        // The result cannot tell whether the pattern was found: "aXbXc" is changed and still gives
        // false, as does "abc" with no match. A caller who needs to know has to compare the texts.
        EXPECT_EQ(WdoStrUtil::replaceAll(text, c.pattern, c.replacement), c.result);
        EXPECT_EQ(text, c.after);
    }
}

TEST(WdoStrUtilTest, ReplaceIntoABuffer) {
    char buffer[16];
    // Filled with a visible byte so that missing or unwanted writes show up in the comparisons.
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(WdoStrUtil::replace(buffer, sizeof(buffer), "a-b-c", "-", "+="), 0);
    EXPECT_STREQ(buffer, "a+=b+=c");

    // "a+=b+=c" is 7 bytes: a buffer of 7 is one byte too small.
    char small[7];
    std::memset(small, '#', sizeof(small));
    // The returned 8 is the size needed, 7 characters and the closing NUL, so a caller can try
    // again with a buffer of that size. Success is 0.
    EXPECT_EQ(WdoStrUtil::replace(small, sizeof(small), "a-b-c", "-", "+="), 8);
    EXPECT_EQ(std::string(small, sizeof(small)), "#######") << "the buffer stays untouched";

    // Each negative code names the bad argument: -1 for a null buffer, -2 for a negative size and
    // -3 for a null source text.
    EXPECT_EQ(WdoStrUtil::replace(nullptr, 4, "a", "a", "b"), -1);
    EXPECT_EQ(WdoStrUtil::replace(buffer, -1, "a", "a", "b"), -2);
    EXPECT_EQ(WdoStrUtil::replace(buffer, 4, nullptr, "a", "b"), -3);
    // A null replacement removes the matches, while a null pattern further down copies the text
    // unchanged. Neither is an error.
    EXPECT_EQ(WdoStrUtil::replace(buffer, sizeof(buffer), "abc", "b", nullptr), 0);
    EXPECT_STREQ(buffer, "ac");
    EXPECT_EQ(WdoStrUtil::replace(buffer, sizeof(buffer), "abc", nullptr, "x"), 0);
    EXPECT_STREQ(buffer, "abc");
}

TEST(WdoStrUtilTest, Splitting) {
    struct Case {
        const char* text;
        const char* separator;
        std::vector<std::string> split;
        std::vector<std::string> withEmpty;
    };
    // Pieces lose their surrounding blanks, but a piece of blanks only stays as it is. The second
    // form keeps empty pieces except after the last separator: ",a,,b," gives "", "a", "", "b" and
    // no fifth piece.
    const Case cases[] = {
        {",a,,b,", ",", {"a", "b"}, {"", "a", "", "b"}},
        {"a, ,b", ",", {"a", " ", "b"}, {"a", " ", "b"}},
        {" a :: b ", "::", {"a", "b"}, {"a", "b"}},
        {"abc", ",", {"abc"}, {"abc"}},
        {"", ",", {}, {}},
        {"user:alice:", ":", {"user", "alice"}, {"user", "alice"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(strTexts(*WdoStrUtil::splitString(c.text, c.separator)), c.split);
        // A new list for each case, because the results are added to what the list already holds.
        WdoStrUtil::StringList withEmpty;
        WdoStrUtil::splitStringWithEmptyString(c.text, c.separator, withEmpty);
        EXPECT_EQ(strTexts(withEmpty), c.withEmpty);
    }
    WdoStrUtil::StringList appended{strOf("first")};
    WdoStrUtil::splitString("x,y", ",", appended);
    EXPECT_EQ(strTexts(appended), (std::vector<std::string>{"first", "x", "y"})) << "the vector is not cleared";
}

TEST(WdoStrUtilTest, SplittingWithALimit) {
    struct Case {
        const char* text;
        int limit;
        std::vector<std::string> pieces;
    };
    // The limit is the largest number of pieces, and the last piece keeps any further separators:
    // "a=b=c=d" with 3 is cut twice. Limits of 0 and 1 make no cut. In "==v=w" the first cut is
    // spent on an empty key, so "=v=w" remains in one piece.
    const Case cases[] = {
        {"k=v=w", 2, {"k", "v=w"}},  {"k=v=w", 1, {"k=v=w"}},
        {"k=v=w", 0, {"k=v=w"}},     {"a=b=c=d", 3, {"a", "b", "c=d"}},
        {"a=b", 5, {"a", "b"}},      {"=v", 2, {"v"}},  // the empty key is left out and still uses the cut
        {"==v=w", 2, {"=v=w"}},      {" a = b ", 2, {"a", "b"}},
        {"novalue", 2, {"novalue"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " limit " + std::to_string(c.limit));
        WdoStrUtil::StringList out;
        WdoStrUtil::splitString(c.text, "=", c.limit, out);
        EXPECT_EQ(strTexts(out), c.pieces);
    }
}

TEST(WdoStrUtilTest, PairMapKeepsTheFirstValueOfARepeatedKey) {
    // The flat list is read as key, value, key, value. The second "k" is dropped with its "2", and
    // "j" stays in the map with a null value.
    auto map = WdoStrUtil::asStringPairMapPtr({strOf("k"), strOf("1"), strOf("j"), nullptr, strOf("k"), strOf("2")});
    ASSERT_EQ(map->size(), 2u);
    // The lookup uses a newly made string, which succeeds only because the map orders its keys by
    // text and not by pointer.
    EXPECT_EQ(*map->at(strOf("k")), "1");
    EXPECT_EQ(map->at(strOf("j")), nullptr);
}

}  // namespace
