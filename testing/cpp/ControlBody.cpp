#include "testing/cpp/ControlBody.h"

#include <charconv>
#include <cstdio>

namespace wirax::testing {

std::string ControlBody::quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

ControlBody& ControlBody::setJson(std::string_view key, std::string json) {
    if (!fields_.empty()) fields_ += ", ";
    fields_ += quote(key) + ": " + json;
    return *this;
}

ControlBody& ControlBody::set(std::string_view key, std::string_view value) { return setJson(key, quote(value)); }

ControlBody& ControlBody::set(std::string_view key, bool value) { return setJson(key, value ? "true" : "false"); }

ControlBody& ControlBody::set(std::string_view key, double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;  // shortest exact form
    return setJson(key, std::string(text, end));
}

ControlBody& ControlBody::set(std::string_view key, std::nullptr_t) { return setJson(key, "null"); }

ControlBody& ControlBody::set(std::string_view key, const std::vector<std::string>& strings) {
    std::string json = "[";
    for (const auto& s : strings) json += (json.size() > 1 ? ", " : "") + quote(s);
    return setJson(key, json + "]");
}

ControlBody& ControlBody::set(std::string_view key, const std::vector<ControlBody>& objects) {
    std::string json = "[";
    for (const auto& o : objects) json += (json.size() > 1 ? ", " : "") + o.str();
    return setJson(key, json + "]");
}

std::string ControlBody::str() const { return "{" + fields_ + "}"; }

}  // namespace wirax::testing
