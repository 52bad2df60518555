#pragma once

#include <rapidxml/rapidxml.hpp>
#include <string_view>

// Reads the fields of a parsed reply: a field is a child element whose text is its value.
// Names are compared with their letter case. Stateless.
class WcomXmlField {
public:
    using Node = rapidxml::xml_node<char>*;

    enum class Found {
        kText,     // the child is there (its text may be empty)
        kAbsent,   // no such child, and none was required
        kMissing,  // no such child, but one was required: logged as a warning
        kNoNode,   // no node to look in: logged
    };

    // The first child of node called name (of any name when name is null); null when node
    // is null or has no such child.
    static Node child(Node node, const char* name);

    // The text of node's first child element called name, as a view into the document. The
    // log lines start with `reader`: "<reader> Not Found required value : <name>" (warning)
    // and "<reader> Bad Rest Response" (info). A null name finds no child.
    static Found text(Node node, const char* name, bool required, std::string_view& out,
                      const char* reader = "getNodeString");
};
