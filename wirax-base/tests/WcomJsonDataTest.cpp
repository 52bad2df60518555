/*
 * Checks the JSON document class through its public calls: reading and writing by path, copying
 * children, refusing bad input, and going to and from text and files. Small helpers build the path
 * pointers and parsed documents that the cases start from. Many cases pin down how a failure shows
 * itself: a null pointer, an empty string, a default value, a logged warning or a boost exception.
 * Where warnings matter, a log capture is created before the call, and its text is compared
 * afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include "testing/cpp/ScratchDir.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <boost/property_tree/json_parser.hpp>

#include "wirax-base/core/WcomJsonData.h"
#include "wirax-base/tests/LogCapture.h"

namespace {

// Paths are handed over as shared pointers, so a null path and an empty path are two different
// inputs, and both are tested.
std::shared_ptr<std::string> jsonPath(const char* text) { return std::make_shared<std::string>(text); }

// Uses EXPECT and not ASSERT, because a fatal assertion returns nothing and cannot stand in a
// function with a result. After a failed parse the test therefore goes on with the document as it
// is.
WcomJsonData parsedJson(std::string text) {
    WcomJsonData document;
    EXPECT_TRUE(document.fromString(text)) << text;
    return document;
}

// A path that leads nowhere reads as an empty string, while an empty or null path gives a null
// pointer. Callers can dereference the first result but must check the second.
TEST(WcomJsonDataTest, NewDocument) {
    WcomJsonData document;
    EXPECT_EQ(*document.get(jsonPath("a.b")), "");
    EXPECT_EQ(document.get(jsonPath("")), nullptr);
    EXPECT_EQ(document.get(nullptr), nullptr);
    EXPECT_EQ(*document.toString(), "{\n}\n");
}

// The number may have blanks around it, but anything else left over makes the read fall back to
// the default, here 7. So " -4" gives -4, while "12a" stops at the a and gives 7. 3000000000 also
// gives 7, because it is above the int32_t maximum of 2147483647.
TEST(WcomJsonDataTest, IntegerReadsNeedTheWholeText) {
    const std::pair<const char*, int32_t> cases[] = {
        {R"({"a": 12})", 12},        {R"({"a": "12 "})", 12},   {R"({"a": " -4"})", -4},
        {R"({"a": 3.5})", 7},        {R"({"a": "12a"})", 7},    {R"({"a": "0x1F"})", 7},
        {R"({"a": 3000000000})", 7}, {R"({"a": {"b": 1}})", 7}, {R"({"b": 1})", 7},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const auto document = parsedJson(text);
        EXPECT_EQ(document.get(jsonPath("a"), 7), expected);
    }
    // An empty path gives the default too, even though the document has content.
    EXPECT_EQ(parsedJson(R"({"a": 1})").get(jsonPath(""), 7), 7);
}

// With '/' as separator, get splits "a/b" into two steps and takes "c.d" as a single key. getChild
// still splits at dots, so it finds "a.b" and not "a/b".
TEST(WcomJsonDataTest, SeparatorAppliesToGetOnly) {
    WcomJsonData document('/');
    std::string text = R"({"a": {"b": "x"}, "c.d": "y"})";
    ASSERT_TRUE(document.fromString(text));
    EXPECT_EQ(*document.get(jsonPath("a/b")), "x");
    EXPECT_EQ(*document.get(jsonPath("c.d")), "y");
    EXPECT_EQ(document.getChild(jsonPath("a/b")), nullptr);
    EXPECT_NE(document.getChild(jsonPath("a.b")), nullptr);
}

// A second put at the same path overwrites the value. addChild appends even when the key exists,
// giving two entries named b, whereas putChild leaves just one holding the newer content.
TEST(WcomJsonDataTest, PutAddAndReplaceChildren) {
    WcomJsonData document;
    document.put("a.b", "1");
    EXPECT_EQ(*document.get(jsonPath("a.b")), "1");
    document.put("a.b", "2");
    EXPECT_EQ(*document.get(jsonPath("a.b")), "2");

    WcomJsonData child;
    child.put("v", "x");
    WcomJsonData added;
    added.addChild("a.b", child);
    added.addChild("a.b", child);
    EXPECT_EQ(added.getChildren(jsonPath("a"))->size(), 2u);
    WcomJsonData replaced;
    replaced.putChild("a.b", child);
    child.put("v", "y");
    replaced.putChild("a.b", child);
    ASSERT_EQ(replaced.getChildren(jsonPath("a"))->size(), 1u);
    EXPECT_EQ(*replaced.get(jsonPath("a.b.v")), "y");

    // A child added to itself is a copy taken before the change.
    replaced.putChild("self", replaced);
    EXPECT_EQ(*replaced.get(jsonPath("self.a.b.v")), "y");
}

// Elements pushed back have no names of their own, so they are read through getChildren with an
// empty path, which lists the children of the root in the order they were added.
TEST(WcomJsonDataTest, ArrayElementsAndCopies) {
    WcomJsonData first;
    first.put("n", "1");
    WcomJsonData second;
    second.put("n", "2");
    WcomJsonData array;
    array.pushBack(first);
    array.pushBack(second);
    auto children = array.getChildren(jsonPath(""));
    ASSERT_EQ(children->size(), 2u);
    EXPECT_EQ(*(*children)[0]->get(jsonPath("n")), "1");
    EXPECT_EQ(*(*children)[1]->get(jsonPath("n")), "2");

    (*children)[0]->put("n", "changed");
    // The list holds copies: changing an element taken from it leaves the array at "1".
    EXPECT_EQ(*array.getChildren(jsonPath(""))->front()->get(jsonPath("n")), "1");

    // For getChild an empty path means the whole document, unlike get, which returns null for it.
    // The result is a copy as well, so the extra key never reaches the array.
    auto copy = array.getChild(jsonPath(""));
    ASSERT_NE(copy, nullptr);
    copy->put("extra", "x");
    EXPECT_EQ(*array.get(jsonPath("extra")), "");
}

// A missing path is silent for getChild, which returns null, but getChildren logs a warning and
// returns an empty list that can be iterated without a null check.
TEST(WcomJsonDataTest, MissingPathsForChildren) {
    WcomJsonData document;
    LogCapture log;
    EXPECT_EQ(document.getChild(jsonPath("missing")), nullptr);
    EXPECT_EQ(log.text(), "");
    EXPECT_TRUE(document.getChildren(jsonPath("missing"))->empty());
    EXPECT_TRUE(log.contains("warning|Failed to get children for missing"));
}

// fromString reports bad text with false and a warning, setJson with an exception. Both must leave
// the old content in place, so "keep" is read again after each. The last input shows that text
// after a complete document is an error too.
TEST(WcomJsonDataTest, BrokenJsonKeepsThePreviousContent) {
    auto document = parsedJson(R"({"keep": "me"})");
    const char* broken[] = {
        R"({"a": )", R"({"a": 1,})", "", "{", R"({"a" 1})", R"(["unterminated)", "nul\x01", "{}}",
    };
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        LogCapture log;
        std::string input = text;
        EXPECT_FALSE(document.fromString(input));
        EXPECT_TRUE(log.contains("warning|Failed to parse json due to:"));
        EXPECT_EQ(*document.get(jsonPath("keep")), "me");
        EXPECT_THROW(document.setJson(text), boost::property_tree::json_parser_error);
        EXPECT_EQ(*document.get(jsonPath("keep")), "me");
    }
}

TEST(WcomJsonDataTest, DeepNestingIsRefusedNotRecursedInto) {
    WcomJsonData document;
    std::string deep(100000, '[');
    EXPECT_FALSE(document.fromString(deep));
    // Exactly kMaxDepth open brackets are still accepted, so the limit itself is a legal depth.
    std::string withinLimit = std::string(WcomJsonData::kMaxDepth, '[') + std::string(WcomJsonData::kMaxDepth, ']');
    EXPECT_TRUE(document.fromString(withinLimit));
    // Brackets inside strings are not nesting.
    std::string quoted = "{\"a\": \"" + std::string(10000, '[') + "\"}";
    EXPECT_TRUE(document.fromString(quoted));
}

// A bare 42 can be parsed but not written, since the boost writer refuses a root that carries a
// value. toString turns this into an empty string and a warning; toStream lets the exception
// through.
TEST(WcomJsonDataTest, RootWithAValueCannotBeWritten) {
    auto document = parsedJson("42");
    LogCapture log;
    EXPECT_EQ(*document.toString(), "");
    EXPECT_TRUE(log.contains("warning|Failed to translate into json due to:"));
    std::ostringstream out;
    EXPECT_THROW(document.toStream(out), boost::property_tree::json_parser_error);
}

TEST(WcomJsonDataTest, RoundTripThroughTextAndFiles) {
    auto document = parsedJson(R"({"a": {"b": [1, 2]}, "s": "x\"y"})");
    auto again = parsedJson(*document.toString());
    EXPECT_EQ(*again.get(jsonPath("s")), "x\"y");
    EXPECT_EQ(again.getChildren(jsonPath("a.b"))->size(), 2u);

    wirax::testing::ScratchDir dir("wcomjson");
    auto file = std::make_shared<std::string>(dir / "doc.json");
    EXPECT_TRUE(document.toFile(file));
    WcomJsonData loaded;
    EXPECT_TRUE(loaded.fromFile(file));
    EXPECT_EQ(*loaded.get(jsonPath("s")), "x\"y");

    // Empty and null file names fail without a log line, which is why the log is compared with ""
    // before the missing file is tried.
    LogCapture log;
    EXPECT_FALSE(loaded.fromFile(jsonPath("")));
    EXPECT_FALSE(loaded.fromFile(nullptr));
    EXPECT_EQ(log.text(), "");
    EXPECT_FALSE(loaded.fromFile(jsonPath("/nonexistent/doc.json")));
    EXPECT_TRUE(log.contains("Failed to parse json due to:"));
    EXPECT_TRUE(log.contains("cannot open file"));
    EXPECT_EQ(*loaded.get(jsonPath("s")), "x\"y");

    // Never written through a symbolic link.
    const std::string target = dir / "target";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // link is made.
    std::ofstream(target) << "keep";
    const std::string link = dir / "link.json";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_FALSE(document.toFile(std::make_shared<std::string>(link)));
    EXPECT_TRUE(log.contains("Failed to write json to " + link + ", due to "));
    std::ifstream in(target);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");
    EXPECT_FALSE(document.toFile(std::make_shared<std::string>("/nonexistent/dir/doc.json")));
}

}  // namespace
