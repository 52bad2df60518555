/*
 * Checks how WcomXmlField finds a direct child of a rapidxml node and reads its text. Each table
 * row gives the outcome, the text and the log line expected, so that an absent field, a missing
 * required one, an empty one and no node at all stay told apart.
 */
#include "wirax-base/core/WcomXmlField.h"

#include <gtest/gtest.h>

#include <string>

#include "wirax-base/tests/LogCapture.h"

namespace {

using Found = WcomXmlField::Found;

TEST(WcomXmlFieldTest, FieldsAndWhatIsLogged) {
    // rapidxml parses in place and its nodes point into this string, so it must be writable and
    // stay alive while the document is used.
    std::string xml = "<r>lead<A>one</A><B/><A>second</A><C><D>deep</D></C></r>";
    rapidxml::xml_document<char> doc;
    doc.parse<0>(xml.data());
    auto* root = doc.first_node("r");
    struct Case {
        bool noNode;
        const char* name;
        bool required;
        Found found;
        std::string text;
        const char* logged;  // a line part, or null for no line
    };
    const Case cases[] = {
        {false, "A", true, Found::kText, "one", nullptr},  // the first of two
        {false, "B", true, Found::kText, "", nullptr},     // present, empty
        {false, "C", false, Found::kText, "", nullptr},    // an element's own text only
        {false, "D", false, Found::kAbsent, "", nullptr},  // direct children only
        {false, "a", false, Found::kAbsent, "", nullptr},  // names keep their case
        {false, "a", true, Found::kMissing, "", "warning|getNodeString Not Found required value : a"},
        {false, nullptr, true, Found::kMissing, "", "warning|getNodeString Not Found required value : \n"},
        {true, "A", false, Found::kNoNode, "", "info|getNodeString Bad Rest Response"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "<null>");
        LogCapture capture;
        // Starts with a value so that a lookup which finds nothing is seen to clear it.
        std::string_view text = "stale";
        EXPECT_EQ(WcomXmlField::text(c.noNode ? nullptr : root, c.name, c.required, text), c.found);
        EXPECT_EQ(text, c.text);
        if (c.logged != nullptr) {
            EXPECT_TRUE(capture.contains(c.logged)) << capture.text();
        } else {
            EXPECT_EQ(capture.text(), "");
        }
    }
    LogCapture capture;
    std::string_view text;
    // The last argument replaces getNodeString as the start of the log line.
    WcomXmlField::text(root, "Z", true, text, "parseXml");
    EXPECT_TRUE(capture.contains("parseXml Not Found required value : Z"));
}

TEST(WcomXmlFieldTest, ChildOfAnyNameWhenNoneIsGiven) {
    std::string xml = "<r><A>one</A><B>two</B></r>";
    rapidxml::xml_document<char> doc;
    doc.parse<0>(xml.data());
    auto* root = doc.first_node("r");
    // A null name matches the first child of any name here, whereas text() above reports a
    // required null name as missing.
    ASSERT_NE(WcomXmlField::child(root, nullptr), nullptr);
    EXPECT_EQ(std::string(WcomXmlField::child(root, nullptr)->name()), "A");
    EXPECT_EQ(std::string(WcomXmlField::child(root, "B")->value()), "two");
    EXPECT_EQ(WcomXmlField::child(root, "b"), nullptr);
    EXPECT_EQ(WcomXmlField::child(nullptr, "A"), nullptr);
}

}  // namespace
