#pragma once

#include <memory>
#include <string>

#include <rapidxml/rapidxml.hpp>

// Helpers of the security-token service requests and answers: percent-encoding, Base64,
// and reading one child element's text of an answer.
class WdoAuthStsUtils {
public:
    // Keeps A-Z a-z 0-9 - . _ ~ and the characters of `keep`; every other byte becomes
    // "%" and two upper-case hexadecimal digits.
    static std::shared_ptr<std::string> urlEncode(const std::shared_ptr<std::string>& text, const char* keep);
    // (n + 2) / 3 * 4 + 1: the encoded length and a terminating zero.
    static int base64_encode_max_length(int n);
    // Standard Base64 with padding, no terminating zero; the number of characters written.
    static int base64_encode(const unsigned char* in, int n, char* out);
    // Decodes into out (capacity 0: unlimited); the byte count, or -1 (no input), -2 (bad
    // text), -3 (no room for the bytes and a terminating zero).
    static int base64_decode(unsigned char* out, const char* in, int n, int capacity);
    // The text of node's first child element called `name` into out (a new string; empty
    // when the child has none). A missing child: out = defaultValue when not required,
    // else a warning and out unchanged, returning -1. A null node returns -1.
    static int getNodeString(rapidxml::xml_node<char>* node, const char* name, std::shared_ptr<std::string>& out,
                             const std::shared_ptr<std::string>& defaultValue, bool required);
};
