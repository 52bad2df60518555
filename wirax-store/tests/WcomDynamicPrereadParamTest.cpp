// The dynamic-block read-ahead's tunables: defaults, the values a stream's option map may
// carry, the values refused, and the corrections of crossed bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "wirax-base/tests/LogCapture.h"
#include "wirax-store/core/io/WcomDynamicPrereadParam.h"

namespace {

using Param = WcomDynamicPrereadParam;
using Options = std::unordered_map<std::string, std::string>;

// A refused map is recorded as a non-fatal failure and replaced by defaults, so the calling test
// runs on with a usable object. The text streamed after the check is evaluated when the check
// fails, so error() isn't asked of a result that holds a value.
Param parsed(const Options& options) {
    auto p = Param::fromOptions(options);
    EXPECT_TRUE(p.has_value()) << p.error();
    return p.value_or(Param{});
}

TEST(WcomDynamicPrereadParamTest, EmptyMapGivesEveryDefaultAsText) {
    // Texts in the form toOption writes: switches as 1 or 0, rates and ratios with six decimals,
    // and the stampede mode by name rather than by number.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"cacheCapacityOverhead", "0.100000"},
        {"cleanFullyAccessed", "1"},
        {"secondChanceCapacity", "16777216"},
        {"enableCleaner", "1"},
        {"idleTimeInSeconds", "120"},
        {"downloadSplits", "1"},
        {"minDownloadBlock", "1048576"},
        {"maxDownloadBlock", "4194304"},
        {"forceSplitDownloadByAlign", "-1"},
        {"minPrefetchSize", "1048576"},
        {"maxPrefetchSize", "268435456"},
        {"increaseRate", "2.000000"},
        {"decreaseRate", "4.000000"},
        {"coldStart", "1"},
        {"seekIgnoreRange", "2097152"},
        {"avoidStampede", "unrecoverable"},
        {"giveupPrefetchOnMemoryFull", "1"},
        {"minPrefetchDistance", "0"},
        {"triggerDistanceWrtPrefetchSize", "0.100000"},
    };
    const auto defaults = Param::defaultOptions();
    // The listed keys are distinct, so equal sizes plus a match for each listed key leave no room
    // for an extra default. A new tunable has to be added to the list above.
    EXPECT_EQ(defaults.size(), expected.size());
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(defaults.count(key) ? defaults.at(key) : "<absent>", value) << key;
    }
    // Parsing no options and writing the result back must give the same map, which ties
    // fromOptions and toOption to defaultOptions.
    EXPECT_EQ(parsed({}).toOption(), defaults);
}

TEST(WcomDynamicPrereadParamTest, AcceptedValuesAreRead) {
    struct Case {
        std::string key;
        std::string text;
        std::string read;  // toOption's text afterwards
    };
    // Blank text counts as not given: "" and "   " both leave minPrefetchSize at 1048576, while
    // "0" is a real value and is kept. Space around a value is dropped. The alignment key takes
    // negative numbers as they are, and 2147483647 is the largest value a signed 32-bit integer
    // holds.
    const std::vector<Case> cases = {
        {"coldStart", "0", "0"},
        {"coldStart", "true", "1"},
        {"coldStart", "FALSE", "0"},
        {"enableCleaner", " 1 ", "1"},
        {"avoidStampede", "1", "recoverable"},
        {"avoidStampede", "recoverable", "recoverable"},
        {"avoidStampede", "off", "off"},
        {"avoidStampede", "0", "off"},
        {"avoidStampede", "2", "unrecoverable"},
        {"minPrefetchSize", "", "1048576"},
        {"minPrefetchSize", "   ", "1048576"},
        {"minPrefetchSize", "0", "0"},
        {"maxPrefetchSize", "\t8388608\n", "8388608"},
        {"secondChanceCapacity", "2147483647", "2147483647"},
        {"forceSplitDownloadByAlign", "-7", "-7"},
        {"forceSplitDownloadByAlign", "2097152", "2097152"},
        {"increaseRate", "1.5", "1.500000"},
        {"decreaseRate", "0.5e1", "5.000000"},
        {"cacheCapacityOverhead", "0", "0.000000"},
        {"triggerDistanceWrtPrefetchSize", "1", "1.000000"},
        {"minPrefetchDistance", "65536", "65536"},
        {"seekIgnoreRange", "0", "0"},
        {"downloadSplits", "4", "4"},
    };
    for (const auto& c : cases) {
        const auto p = Param::fromOptions({{c.key, c.text}});
        // A fatal check, because the next line dereferences p.
        ASSERT_TRUE(p.has_value()) << c.key << "=" << c.text << ": " << p.error();
        EXPECT_EQ(p->toOption().at(c.key), c.read) << c.key << "=" << c.text;
    }
}

TEST(WcomDynamicPrereadParamTest, BadValuesAreRefusedNamingTheKey) {
    // The limits sit next to accepted values: 2147483648 is one more than the 2147483647 accepted
    // for the same key above. 1e999 is too large for a double; 1e39 fits a double but not a float.
    // "Recoverable" is refused here for its capital letter, although AvoidStampedeType_from turns
    // the same text into a type.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"minPrefetchSize", "12abc"},
        {"minPrefetchSize", "abc"},
        {"minPrefetchSize", "1.5"},
        {"minPrefetchSize", "0x10"},
        {"minPrefetchSize", "-1"},
        {"maxPrefetchSize", "-4194304"},
        {"secondChanceCapacity", "2147483648"},
        {"secondChanceCapacity", "-1"},
        {"minDownloadBlock", "99999999999999999999"},
        {"minDownloadBlock", "0"},
        {"maxDownloadBlock", "0"},
        {"downloadSplits", "0"},
        {"decreaseRate", "0"},
        {"decreaseRate", "-4"},
        {"increaseRate", "nan"},
        {"increaseRate", "inf"},
        {"increaseRate", "1e999"},
        {"cacheCapacityOverhead", "1e39"},
        {"cacheCapacityOverhead", "1.5"},
        {"triggerDistanceWrtPrefetchSize", "-0.1"},
        {"idleTimeInSeconds", "0"},
        {"idleTimeInSeconds", "-120"},
        {"coldStart", "2"},
        {"coldStart", "yes"},
        {"giveupPrefetchOnMemoryFull", "truex"},
        {"avoidStampede", "Recoverable"},
        {"avoidStampede", "3"},
        {"seekIgnoreRange", "-1"},
        {"minPrefetchDistance", "-1"},
    };
    for (const auto& [key, text] : cases) {
        // The extra fileName entry is no tunable; it must neither cause the refusal nor hide it.
        const auto p = Param::fromOptions({{key, text}, {"fileName", "f"}});
        ASSERT_FALSE(p.has_value()) << key << "=" << text << " was accepted";
        EXPECT_NE(p.error().find(key), std::string::npos) << p.error();
        // The offending text has to appear in quotes exactly as given, so a reader of the message
        // can tell which value to change.
        EXPECT_NE(p.error().find("\"" + text + "\""), std::string::npos) << p.error();
    }
}

// With the cleaner on, its default, an idle time of 0 is refused. Here the 0 is both accepted and
// kept, not replaced by the default 120.
TEST(WcomDynamicPrereadParamTest, IdleTimeIsFreeWhileTheCleanerIsOff) {
    const auto p = parsed({{"enableCleaner", "0"}, {"idleTimeInSeconds", "0"}});
    EXPECT_FALSE(p.enableCleaner);
    EXPECT_EQ(p.idleTimeInSeconds, 0);
}

TEST(WcomDynamicPrereadParamTest, CrossedBoundsAreLoweredToTheMaximumWithAWarning) {
    // The warnings quote both values as they were before the correction, so 8388608 appears
    // although the minimum ends up as 4194304.
    const std::string prefetchWarning =
        "warning|minPrefetchSize(8388608) is larger than maxPrefetchSize(4194304), setting min to max";
    const std::string blockWarning =
        "warning|minDownloadBlock(8388608) is larger than maxDownloadBlock(2097152), setting min to max";
    struct Case {
        Options options;
        // Lists just the entries to compare. The first two cases include the other pair's minimum,
        // to show that correcting one pair leaves the other at its default.
        Options read;  // values afterwards
        std::vector<std::string> warnings;
    };
    const std::vector<Case> cases = {
        {{{"minPrefetchSize", "8388608"}, {"maxPrefetchSize", "4194304"}},
         {{"minPrefetchSize", "4194304"}, {"maxPrefetchSize", "4194304"}, {"minDownloadBlock", "1048576"}},
         {prefetchWarning}},
        {{{"minDownloadBlock", "8388608"}, {"maxDownloadBlock", "2097152"}},
         {{"minDownloadBlock", "2097152"}, {"maxDownloadBlock", "2097152"}, {"minPrefetchSize", "1048576"}},
         {blockWarning}},
        {{{"minDownloadBlock", "8388608"},
          {"maxDownloadBlock", "2097152"},
          {"minPrefetchSize", "8388608"},
          {"maxPrefetchSize", "4194304"}},
         {{"minDownloadBlock", "2097152"}, {"minPrefetchSize", "4194304"}},
         {blockWarning, prefetchWarning}},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case, made before parsing, so the text checked below belongs to
        // this case alone.
        LogCapture log;
        const auto option = parsed(c.options).toOption();
        for (const auto& [key, value] : c.read) {
            EXPECT_EQ(option.at(key), value) << key;
        }
        // Each warning once, in this order, and no other.
        const auto text = log.text();
        // The search for a warning starts where the one before it was found, so in the last case
        // the block warning has to come before the prefetch warning.
        size_t at = 0;
        for (const auto& warning : c.warnings) {
            at = text.find(warning, at);
            ASSERT_NE(at, std::string::npos) << warning << "\n" << text;
            EXPECT_EQ(text.find(warning, at + 1), std::string::npos) << text;
        }
        // One line per expected warning; a further message of any kind would raise the newline
        // count.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(c.warnings.size())) << text;
    }
}

TEST(WcomDynamicPrereadParamTest, KeysAreExactAndOthersIgnored) {
    // "abc" would be refused under the exact key minPrefetchSize, and 7 would change the result,
    // so equality with the defaults shows that neither the lower-case nor the prefixed key was
    // read.
    const auto p = parsed({{"minprefetchsize", "abc"}, {"read.minPrefetchSize", "7"}, {"fileName", "/f"}});
    EXPECT_EQ(p.toOption(), Param::defaultOptions());
}

TEST(WcomDynamicPrereadParamTest, TextFormListsEveryEntryFollowedByAComma) {
    Param p;
    // 7 is none of the enumerators; it stands for a value set in code without passing fromOptions,
    // and has to print as "unknown".
    p.avoidStampede = static_cast<Param::AvoidStampedeType>(7);
    const auto text = p.toString();
    // Fatal, because size() - 2 below would wrap around on a shorter text.
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(text.front(), '{');
    EXPECT_EQ(text.substr(text.size() - 2), ",}");
    for (const auto& [key, value] : p.toOption()) {
        EXPECT_NE(text.find(key + ":" + value + ","), std::string::npos) << key;
    }
    EXPECT_NE(text.find("avoidStampede:unknown,"), std::string::npos);
}

TEST(WcomDynamicPrereadParamTest, StampedeTypeFromText) {
    // This conversion has no way to refuse: text it doesn't know, the empty one included, becomes
    // UNRECOVERABLE. Refusing bad text is left to fromOptions.
    const std::vector<std::pair<std::string, Param::AvoidStampedeType>> cases = {
        {"off", Param::OFF},
        {"0", Param::OFF},
        {"recoverable", Param::RECOVERABLE},
        {"1", Param::RECOVERABLE},
        {"Recoverable", Param::UNRECOVERABLE},
        {"unrecoverable", Param::UNRECOVERABLE},
        {"2", Param::UNRECOVERABLE},
        {"", Param::UNRECOVERABLE},
    };
    for (const auto& [text, type] : cases) {
        EXPECT_EQ(Param::AvoidStampedeType_from(text), type) << text;
    }
}

}  // namespace
