/*
 * The tests drive the command line parser through ProbeCommand, which has fixed parameter and flag
 * names and a doRun() that only counts its calls. words() builds the argument list; parse() sorts
 * it into parameters, flags, extra configuration and positional words, and run() goes on to
 * doRun() only if that succeeded. The later tests need no command object: they call the static
 * functions that shorten and escape text for display and that read whole numbers.
 */
#include "wfs-tools-nextarch/common/WfsCommandBase.h"
#include "wirax-base/core/WcomShownText.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// A command with the shapes the tool's commands use: value parameters and a flag.
class ProbeCommand : public WfsCommandBase {
public:
    // expected is the number of positional words the parse demands: 0 allows none, and -1 accepts
    // any number of them.
    explicit ProbeCommand(int32_t expected = 0) : WfsCommandBase(expected) {}
    // "-both" is in this list and in getParams(), so a test can tell which one is consulted first:
    // a flag takes no value, a parameter needs one.
    std::shared_ptr<WordList> getOptions() override { return makeWordList({"-recursively", "-both"}); }
    std::shared_ptr<WordList> getParams() override { return makeWordList({"-path", "-policy", "-both"}); }
    std::shared_ptr<WfsStatus> doRun() override {
        ++runs;
        return WfsStatus::OK();
    }
    int runs = 0;
    using WfsCommandBase::optionsGiven;
    using WfsCommandBase::params;
};

// A null entry is passed on as a null pointer, because a std::string cannot be built from null;
// the "null word" case depends on it.
std::shared_ptr<WfsCommandBase::WordList> words(std::initializer_list<const char*> list) {
    auto out = std::make_shared<WfsCommandBase::WordList>();
    for (const char* w : list) {
        out->push_back(w ? std::make_shared<std::string>(w) : nullptr);
    }
    return out;
}

struct ParseCase {
    const char* name;
    std::initializer_list<const char*> words;
    int32_t expected;
    const char* error;  // null when the parse succeeds
};

TEST(WfsCommandBaseParse, FailuresAndTheirMessages) {
    // The parse stops at the first bad word, so {"-nope", ""} reports the unknown argument and not
    // the empty one. A missing pair after "--extraConf" is "absent", while an empty one is
    // "invalid". In the "count 0" case "-path" consumes "/a", which leaves one positional word
    // where none is allowed.
    const ParseCase cases[] = {
        {"empty word", {"-path", "/a", ""}, 0, "Empty argument"},
        {"null word", {nullptr}, 0, "Empty argument"},
        {"parameter last", {"-path"}, 0, "Absent value for parameter key -path"},
        {"extraConf last", {"--extraConf"}, 0, "Extra conf is absent: should be 'key=value' format"},
        {"extraConf empty", {"--extraConf", ""}, 0, "Extra conf is invalid: should be 'key=value' format"},
        {"extraConf no equals", {"--extraConf", "ab"}, 0, "Extra conf is invalid: should be 'key=value' format"},
        {"extraConf nothing after equals",
         {"--extraConf", "a="},
         0,
         "Extra conf is invalid: should be 'key=value' format"},
        {"unknown dash word", {"-x"}, 0, "Unknown argument -x"},
        {"extraConf in other case", {"--extraconf", "a=b"}, 0, "Unknown argument --extraconf"},
        {"positional with count 0", {"-path", "/a", "word"}, 0, "There should be 0 arguments but 1 provided."},
        {"too few positional", {"one"}, 2, "There should be 2 arguments but 1 provided."},
        {"first failure wins", {"-nope", ""}, 0, "Unknown argument -nope"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeCommand command(c.expected);
        auto status = command.run(words(c.words));
        ASSERT_FALSE(status->ok());
        EXPECT_EQ(status->getCode(), WfsCode::InvalidArgument);
        EXPECT_EQ(status->getMessage(), c.error);
        EXPECT_EQ(command.runs, 0) << "doRun must not run after a failed parse";
    }
}

TEST(WfsCommandBaseParse, ExtraConfPairs) {
    struct Case {
        const char* pair;
        const char* key;
        const char* value;
    };
    // The pair is split at the first '=', so "a=b=c" gives key "a" and value "b=c". Spaces around
    // key and value are trimmed but a tab is kept, and an empty key is accepted. "a= " passes with
    // an empty value although "a=" is refused, so the test for a missing value looks at the text
    // before trimming.
    const Case cases[] = {
        {"a=b=c", "a", "b=c"}, {"a= ", "a", ""},
        {"=v", "", "v"},       {" k = v ", "k", "v"},
        {"k=\tv", "k", "\tv"}, {"fs.kvy.endpoint=http://h:1/?x=y", "fs.kvy.endpoint", "http://h:1/?x=y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pair);
        ProbeCommand command;
        ASSERT_TRUE(command.parse(words({"--extraConf", c.pair}))->ok());
        ASSERT_EQ(command.getExtraConf()->size(), 1u);
        EXPECT_EQ(command.getExtraConf()->at(c.key), c.value);
    }
}

TEST(WfsCommandBaseParse, ExtraConfKeepsTheFirstValueOfAKey) {
    ProbeCommand command;
    // The second "k" is dropped without a failure, and the parse goes on to "j".
    ASSERT_TRUE(command.parse(words({"--extraConf", "k=1", "--extraConf", "k=2", "--extraConf", "j=3"}))->ok());
    EXPECT_EQ(command.getExtraConf()->at("k"), "1");
    EXPECT_EQ(command.getExtraConf()->at("j"), "3");
}

TEST(WfsCommandBaseParse, ParametersFlagsAndPositionalWords) {
    ProbeCommand command(-1);
    // The word after a parameter becomes its value whatever it looks like, so "-x" and the empty
    // word pass here although each fails when it stands alone. "-both" comes last: read as a
    // parameter it would fail for want of a value.
    ASSERT_TRUE(command
                    .run(words({"-path", "/a", "pos1", "-recursively", "-path", "/b", "-recursively", "-policy", "-x",
                                "-policy", "", "pos2", "-both"}))
                    ->ok());
    EXPECT_EQ(command.runs, 1);
    EXPECT_TRUE(command.checkParam("-path"));
    EXPECT_FALSE(command.checkParam("path")) << "names keep their leading '-'";
    EXPECT_EQ(*command.getParam("-path"), "/a") << "the first value of a repeated parameter";
    EXPECT_EQ(*command.getParam("-policy"), "-x") << "a value may begin with '-'";
    // Repeats are all stored, in order: "/a", "/b", "-x" and the empty value. Flags differ: the
    // second "-recursively" adds nothing, which leaves two.
    EXPECT_EQ(command.params->size(), 4u);
    EXPECT_EQ(command.params->at(3).second, "") << "a value may be empty";
    EXPECT_TRUE(command.checkOption("-recursively"));
    EXPECT_TRUE(command.checkOption("-both")) << "a word that is flag and parameter is a flag";
    EXPECT_EQ(command.optionsGiven->size(), 2u);
    ASSERT_EQ(command.getArguments()->size(), 2u);
    EXPECT_EQ(*command.getArguments()->at(0), "pos1");
    EXPECT_EQ(*command.getArguments()->at(1), "pos2");
}

TEST(WfsCommandBaseParse, AbsentValuesBeforeAndAfterParse) {
    ProbeCommand command;
    // Before any parse the getters answer null or false, the same as after parsing an empty list,
    // so their answers do not tell whether a parse has run.
    EXPECT_FALSE(command.getParam("-path"));
    EXPECT_FALSE(command.checkParam("-path"));
    EXPECT_FALSE(command.checkOption("-recursively"));
    ASSERT_TRUE(command.parse(words({}))->ok());
    EXPECT_FALSE(command.getParam("-path"));
    EXPECT_FALSE(command.checkParam("-path"));
}

TEST(WfsCommandBaseParse, GetParamReturnsACopy) {
    ProbeCommand command;
    ASSERT_TRUE(command.parse(words({"-path", "/a"}))->ok());
    auto value = command.getParam("-path");
    *value = "changed";
    EXPECT_EQ(*command.getParam("-path"), "/a");
}

TEST(WfsCommandBaseParse, ParseStartsAfresh) {
    ProbeCommand command;
    ASSERT_TRUE(command.parse(words({"-path", "/a", "--extraConf", "k=v", "-recursively"}))->ok());
    // The second list shares no word with the first, so a leftover parameter, flag or extra
    // configuration pair would show up below.
    ASSERT_TRUE(command.parse(words({"-policy", "CLOUD_IA"}))->ok());
    EXPECT_FALSE(command.checkParam("-path"));
    EXPECT_FALSE(command.checkOption("-recursively"));
    EXPECT_TRUE(command.getExtraConf()->empty());
}

}  // namespace

namespace wfs_command_base_numbers_test {

// Day counts and other numbers of the command line: the whole word must be the number.
// A message's words are escaped; only a word longer than any cut word is cut, so a word
// the command cut already keeps its marker, and the spaces between words stay as they were.
// Only as much of the text is read as the line can show: a long word that the reading stops
// in names the rest of the text as its length.
TEST(WfsCommandBaseShownMessage, LongWordsAreCutAndTheRestIsEscaped) {
    const size_t bound = WfsCommandBase::kMaxEchoedWordBytes;
    // Two sizes over the word bound: longPath has 100001 bytes, path has 2000. Both are shown as
    // their first 256 bytes and a length, but only the longer one also stops the reading of the
    // text.
    const std::string longPath = "/" + std::string(100000, 'p');
    const std::string path = "/" + std::string(1999, 'p');
    const std::string cutAlready = WfsCommandBase::shownWord(std::string(5000, '\x01'));
    struct Case {
        std::string text;
        std::string shown;
    };
    // With longPath twice, reading stops inside the first word, so the length covers all the
    // remaining text: 100001 + 5 + 100001 = 200007. With path twice, reading gets past the first
    // word, and each is cut on its own with 2000. A word of exactly bound bytes stays whole; one
    // byte more cuts it to 256 bytes, not to bound.
    const Case cases[] = {
        {"", ""},
        {"File does not exist: /a/b", "File does not exist: /a/b"},
        {" two  spaces\n ", " two  spaces\\n "},
        {"Init real path is invalid: " + longPath,
         "Init real path is invalid: " + longPath.substr(0, 256) + "...(100001 bytes)"},
        {longPath + " and " + longPath, longPath.substr(0, 256) + "...(200007 bytes)"},
        {path + " and " + path, path.substr(0, 256) + "...(2000 bytes) and " + path.substr(0, 256) + "...(2000 bytes)"},
        {std::string(bound, 'w'), std::string(bound, 'w')},
        {std::string(bound + 1, 'w'), std::string(256, 'w') + "...(" + std::to_string(bound + 1) + " bytes)"},
        {"Unknown argument " + cutAlready, "Unknown argument " + cutAlready},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WfsCommandBase::serviceText(c.text), c.shown) << c.text.substr(0, 60);
    }
    // Short words cut no word, but the line is cut at its bound, the marker included, never
    // inside an escape or a character; a line shown already is shown as it is.
    const size_t line = WcomShownText::kMaxServiceTextBytes;
    std::string shortWords;
    while (shortWords.size() < 100000) shortWords += "ab ";
    const std::string shownWords = WfsCommandBase::serviceText(shortWords);
    // The loop stops at 100002 bytes, which makes the marker 17 bytes long. The text is cut that
    // much before the line bound, so that text and marker together fill the line exactly.
    const std::string marker = "...(" + std::to_string(shortWords.size()) + " bytes)";
    EXPECT_EQ(shownWords, shortWords.substr(0, line - marker.size()) + marker);
    EXPECT_EQ(WfsCommandBase::serviceText(shownWords), shownWords);
    const std::string controls(line, '\x01');  // each shown as the four bytes \x01
    const std::string shownControls = WfsCommandBase::serviceText(controls);
    EXPECT_LE(shownControls.size(), line);
    // Each escape is four bytes long, so a remainder would mean that the cut went through one.
    EXPECT_EQ(shownControls.substr(0, shownControls.find("...(")).size() % 4, 0u) << shownControls.substr(0, 40);
    // The repeated letter takes two bytes in UTF-8. Leads of 0, 1 and 2 bytes shift the pairs, so
    // both parities of the cut position are tried. The check relies on escapeControls() changing a
    // character that was cut in half, while whole ones pass through as they are.
    for (const size_t lead : {0, 1, 2}) {
        std::string letters(lead, 'y');
        while (letters.size() < 2 * line) letters += "\xc3\xa9";
        const std::string shownLetters = WfsCommandBase::serviceText(letters);
        EXPECT_LE(shownLetters.size(), line);
        const std::string kept = shownLetters.substr(0, shownLetters.find("...("));
        EXPECT_EQ(WfsCommandBase::escapeControls(kept), kept) << "a character cut in two, after " << lead;
    }
    // Two-letter words separated by spaces, exactly line bytes in all, so only the line bound can
    // matter. The text comes back whole, and a single byte more changes the result.
    std::string atTheBound;
    while (atTheBound.size() < line) atTheBound += atTheBound.size() % 3 == 2 ? ' ' : 'z';
    EXPECT_EQ(WfsCommandBase::serviceText(atTheBound), atTheBound);
    EXPECT_NE(WfsCommandBase::serviceText(atTheBound + "z"), atTheBound + "z");
}

TEST(WfsCommandBaseNumbers, WholeWordsWithinThe32BitRangeOnly) {
    // A word is one optional sign followed by decimal digits and nothing else; "007" is 7, as
    // leading zeros do not mean octal. Both ends of the 32-bit range are accepted and the next
    // number beyond each is refused. The minimum is written as -2147483647 - 1 because 2147483648
    // does not fit a 32-bit int.
    const std::pair<const char*, std::optional<int32_t>> cases[] = {
        {"7", 7},
        {"007", 7},
        {"+12", 12},
        {"-3", -3},
        {"0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"5x", std::nullopt},
        {"12abc", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"--1", std::nullopt},
    };
    for (const auto& [word, expected] : cases) {
        // 4242 is not a result of any row, so finding it afterwards shows that a refused word
        // wrote nothing, even one like "12abc" that begins with valid digits.
        int32_t out = 4242;
        const bool accepted = WfsCommandBase::parseWholeNumber(word, out);
        EXPECT_EQ(accepted, expected.has_value()) << '"' << word << '"';
        EXPECT_EQ(out, expected.value_or(4242)) << '"' << word << "\" leaves the value alone when refused";
    }
}

}  // namespace wfs_command_base_numbers_test
