#pragma once

#include <rapidxml/rapidxml.hpp>

// The one entry through which answers are parsed into rapidxml documents. The parser
// descends once per element nesting level, so a body nested without bound (a few hundred
// kilobytes of open tags) would exhaust the stack and end the process. The nesting is
// measured first by a flat scan that follows the parser's own rules for tags, attribute
// values, comments, CDATA sections, declarations and processing instructions; a body that
// nests elements deeper than kMaxDepth is a parse error like any other malformed body.
// Stateless; any number of threads may parse different bodies at once.
class WcomXmlParse {
public:
    // Real answers nest a handful of levels; this leaves ample room and bounds the stack.
    static constexpr int kMaxDepth = 256;

    // True when no element of the zero-terminated text lies deeper than `limit` levels (a
    // top-level element is at level 1). A text the parser refuses for another reason may
    // count true here: the scan stops where the parser would stop.
    static bool depthWithin(const char* text, int limit);

    // document.parse<Flags>(text), refusing a text nested deeper than kMaxDepth with a
    // rapidxml::parse_error "nested too deep" before the parser sees it.
    template <int Flags>
    static void parse(rapidxml::xml_document<char>& document, char* text) {
        // With declaration nodes the parser reads the declaration's attributes, which this
        // scan passes over as plain text; no reader asks for them.
        static_assert((Flags & rapidxml::parse_declaration_node) == 0, "declaration nodes are not scanned");
        if (!depthWithin(text, kMaxDepth)) throw rapidxml::parse_error("nested too deep", text);
        document.parse<Flags>(text);
    }
};
