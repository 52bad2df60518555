/*
 * Compares the depth scan of WcomXmlParse with the tree rapidxml builds, then checks that parse
 * refuses a body deeper than kMaxDepth. The scan works on the raw text, so the first test parses
 * each body, measures the tree and uses that depth as the reference. The second test covers both
 * sides of the limit and makes sure that the refusal arrives as the parser's own exception type.
 */
#include "wirax-base/core/WcomXmlParse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The deepest element level of a parsed tree (a top-level element is at level 1).
int xpTreeDepth(rapidxml::xml_node<char>* node, int level) {
    int deepest = level;
    for (auto* child = node->first_node(); child != nullptr; child = child->next_sibling()) {
        if (child->type() == rapidxml::node_element) deepest = std::max(deepest, xpTreeDepth(child, level + 1));
    }
    return deepest;
}

std::string xpRepeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

}  // namespace

// The scan must count exactly the levels the parser builds: markup whose text looks like
// tags (attribute values, comments, sections, declarations) must neither add levels nor,
// worse, close them.
TEST(WcomXmlParseTest, TheScanCountsTheLevelsTheParserBuilds) {
    // The third body holds a closing tag inside an attribute value; read as markup it would close
    // a too early and leave b at level 1 instead of 2.
    const std::vector<std::string> bodies = {
        "<a/>",
        "<a><b><c/></b></a>",
        "<a x=\"</a>\" y='/>'><b z=\"<c>\"/></a>",
        "<a x=\"/\"><b/></a>",
        "<a><!-- <b><c> </b></a> --><b/></a>",
        "<a><![CDATA[<b><c></c></a></a>]]><b></b></a>",
        "<?xml version=\"1.0\"?><?pi <a><b> </a>?><a><?x </a>?><b/></a>",
        "<!DOCTYPE a [<!ELEMENT a (b)><!ENTITY x \"<b></a>\">]><a><b/></a>",
        "<a><!ELEMENT </a> ><b/></a>",
        "<a><b></b \n></a>",
        "<a>&lt;b&gt;<b>x&amp;&#60;/a&#62;</b></a>",
        "<a\n x = '1' ><b\t/><c\r\n/></a>",
        "\xEF\xBB\xBF<a><b/></a>",
        "<a:b-c.d><e_f/></a:b-c.d>",
        "<a>" + xpRepeat("<b/>", 1000) + "</a>",
        "<a>" + xpRepeat("<b></b>", 1000) + "</a>",
        xpRepeat("<a>", 300) + "<b/>" + xpRepeat("</a>", 300),
        xpRepeat("<a x=\"</a>\">", 300) + xpRepeat("</a>", 300),
        xpRepeat("<a><!-- </a> -->", 300) + xpRepeat("</a>", 300),
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body.substr(0, 120));
        // A parse without flags writes terminators and decoded entities into its buffer, so it
        // gets a copy and the scan sees the untouched body.
        std::string text = body;
        rapidxml::xml_document<char> doc;
        ASSERT_NO_THROW(doc.parse<0>(text.data()));
        int depth = 0;
        for (auto* node = doc.first_node(); node != nullptr; node = node->next_sibling()) {
            depth = std::max(depth, xpTreeDepth(node, 1));
        }
        // Passing at the depth and failing one below it fixes the exact count: 300 nested elements
        // around one more give 301, accepted at 301 and refused at 300.
        EXPECT_TRUE(WcomXmlParse::depthWithin(body.c_str(), depth));
        EXPECT_FALSE(WcomXmlParse::depthWithin(body.c_str(), depth - 1));
    }
}

TEST(WcomXmlParseTest, TooDeepBodiesAreParseErrorsBeforeTheParserDescends) {
    struct Case {
        std::string body;
        bool parses;
    };
    // An empty element counts as a level too: kMaxDepth - 1 open tags around it just fit,
    // kMaxDepth do not.
    const std::vector<Case> cases = {
        {xpRepeat("<a>", WcomXmlParse::kMaxDepth) + xpRepeat("</a>", WcomXmlParse::kMaxDepth), true},
        {xpRepeat("<a>", WcomXmlParse::kMaxDepth - 1) + "<b/>" + xpRepeat("</a>", WcomXmlParse::kMaxDepth - 1), true},
        {xpRepeat("<a>", WcomXmlParse::kMaxDepth) + "<b/>" + xpRepeat("</a>", WcomXmlParse::kMaxDepth), false},
        {xpRepeat("<a>", WcomXmlParse::kMaxDepth + 1) + xpRepeat("</a>", WcomXmlParse::kMaxDepth + 1), false},
        // Far deeper than any stack: refused whether or not the document would end well.
        {xpRepeat("<a>", 100000) + xpRepeat("</a>", 100000), false},
        {"<Error>" + xpRepeat("<a x='1'>", 100000) + "cut", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.size());
        std::string text = c.body;
        rapidxml::xml_document<char> doc;
        if (c.parses) {
            EXPECT_NO_THROW(WcomXmlParse::parse<0>(doc, text.data()));
            EXPECT_NE(doc.first_node(), nullptr);
            continue;
        }
        try {
            WcomXmlParse::parse<rapidxml::parse_non_destructive>(doc, text.data());
            ADD_FAILURE() << "parsed";
        } catch (const rapidxml::parse_error& e) {
            // The text tells this refusal from a syntax error of the same type. For the body
            // ending in cut it also shows that depth is judged before the parser can object to the
            // missing end.
            EXPECT_STREQ(e.what(), "nested too deep");
        }
    }
    // Other faults stay the parser's own.
    std::string cut = "<a><b></a";
    rapidxml::xml_document<char> doc;
    // Only two levels deep, so the scan lets it pass and the parser objects to the unfinished
    // closing tag.
    EXPECT_THROW(WcomXmlParse::parse<0>(doc, cut.data()), rapidxml::parse_error);
}
