#include "wirax-base/core/WcomXmlParse.h"

#include <cstring>

namespace {

// The parser's own character classes, so that both read a name or a blank alike.
using XpTables = rapidxml::internal::lookup_tables<0>;

bool xpIsBlank(char c) { return XpTables::lookup_whitespace[static_cast<unsigned char>(c)] != 0; }
bool xpIsNameChar(char c) { return XpTables::lookup_node_name[static_cast<unsigned char>(c)] != 0; }
bool xpIsAttributeNameChar(char c) { return XpTables::lookup_attribute_name[static_cast<unsigned char>(c)] != 0; }

const char* xpSkipBlanks(const char* p) {
    while (xpIsBlank(*p)) ++p;
    return p;
}

// Past the markup that starts with "<!" (p on '!'): a comment, a CDATA section, a document
// type with its bracketed subset, or any other declaration up to '>'. Null where the
// parser would find the text ending first.
const char* xpSkipDeclaration(const char* p) {
    if (p[1] == '-' && p[2] == '-') {
        const char* end = std::strstr(p + 3, "-->");
        return end != nullptr ? end + 3 : nullptr;
    }
    if (std::strncmp(p + 1, "[CDATA[", 7) == 0) {
        const char* end = std::strstr(p + 8, "]]>");
        return end != nullptr ? end + 3 : nullptr;
    }
    if (std::strncmp(p + 1, "DOCTYPE", 7) == 0 && xpIsBlank(p[8])) {
        p += 9;
        while (*p != '>') {
            if (*p == '\0') return nullptr;
            if (*p++ != '[') continue;
            for (int brackets = 1; brackets > 0; ++p) {
                if (*p == '\0') return nullptr;
                if (*p == '[') ++brackets;
                if (*p == ']') --brackets;
            }
        }
        return p + 1;
    }
    const char* end = std::strchr(p + 1, '>');
    return end != nullptr ? end + 1 : nullptr;
}

}  // namespace

bool WcomXmlParse::depthWithin(const char* text, int limit) {
    int depth = 0;
    const char* p = text;
    for (;;) {
        // Character data and references hold no '<'; the next one starts markup.
        p = std::strchr(p, '<');
        if (p == nullptr) return true;
        ++p;
        if (*p == '/') {
            if (depth == 0) return true;  // the parser refuses an end tag outside any element
            ++p;
            while (xpIsNameChar(*p)) ++p;
            p = xpSkipBlanks(p);
            if (*p != '>') return true;
            ++p;
            --depth;
            continue;
        }
        if (*p == '?') {
            const char* end = std::strstr(p + 1, "?>");
            if (end == nullptr) return true;
            p = end + 2;
            continue;
        }
        if (*p == '!') {
            p = xpSkipDeclaration(p);
            if (p == nullptr) return true;
            continue;
        }
        const char* name = p;
        while (xpIsNameChar(*p)) ++p;
        if (p == name) return true;
        p = xpSkipBlanks(p);
        // Attribute values are quoted and may hold '<', '>' and '/' of their own.
        while (xpIsAttributeNameChar(*p)) {
            while (xpIsAttributeNameChar(*p)) ++p;
            p = xpSkipBlanks(p);
            if (*p != '=') return true;
            p = xpSkipBlanks(p + 1);
            if (*p != '"' && *p != '\'') return true;
            p = std::strchr(p + 1, *p);
            if (p == nullptr) return true;
            p = xpSkipBlanks(p + 1);
        }
        if (*p == '/') {
            if (p[1] != '>') return true;
            if (depth + 1 > limit) return false;
            p += 2;
            continue;
        }
        if (*p != '>') return true;
        ++p;
        if (++depth > limit) return false;
    }
}
