#pragma once

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "metric/metric.h"
#include "zdqlibs/include/vorbek/utf8.h"

// The JSON form of counters and gauges: two plain records written without white space.
// Strings are escaped so that the output is pure ASCII: control bytes and every non-ASCII
// code point become \u escapes (a surrogate pair above U+FFFF); text that is not UTF-8 is
// refused with an error rather than passed on. A double that is NaN or infinite has no JSON
// number form and is written as null.

namespace zdq::metric {

class json_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {

inline void append_u_escape(std::string& out, uint32_t unit) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out += "\\u";
    out += hex[(unit >> 12) & 0xF];
    out += hex[(unit >> 8) & 0xF];
    out += hex[(unit >> 4) & 0xF];
    out += hex[unit & 0xF];
}

}  // namespace detail

// The text with every byte that does not belong to a well-formed UTF-8 sequence of a
// Unicode scalar value written as the four characters "\xHH" (lower-case hex), so that
// append_json_string takes it. The change can be undone, so distinct texts stay distinct:
// a backslash that would otherwise be read as the start of such an escape (one followed by
// "x", by a backslash or by a byte that is escaped) is doubled. Valid text without those
// pairs comes back unchanged.
inline std::string escape_invalid_utf8(std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(s.size());
    // The length of the well-formed sequence at `at`, or 0 for a byte to escape.
    auto valid_at = [&](std::string_view::const_iterator at) -> std::size_t {
        if (static_cast<unsigned char>(*at) < 0x80) {
            return 1;
        }
        auto it = at;
        uint32_t cp = 0;
        if (vorbek::decode_utf8(it, s.end(), cp) && !(cp >= 0xD800 && cp <= 0xDFFF) && cp <= 0x10FFFF) {
            return static_cast<std::size_t>(it - at);
        }
        return 0;
    };
    for (auto it = s.begin(); it != s.end();) {
        const std::size_t n = valid_at(it);
        if (n == 0) {
            const auto byte = static_cast<unsigned char>(*it++);
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
            continue;
        }
        if (*it == '\\' && it + 1 != s.end() && (it[1] == 'x' || it[1] == '\\' || valid_at(it + 1) == 0)) {
            out += '\\';
        }
        out.append(it, it + static_cast<std::ptrdiff_t>(n));
        it += static_cast<std::ptrdiff_t>(n);
    }
    return out;
}

// Appends s between double quotes, escaped.
inline void append_json_string(std::string& out, std::string_view s) {
    out += '"';
    for (auto it = s.begin(); it != s.end();) {
        const auto byte = static_cast<unsigned char>(*it);
        if (byte >= 0x80) {
            uint32_t cp = 0;
            if (!vorbek::decode_utf8(it, s.end(), cp)) {
                throw json_error("illegal unicode character");
            }
            if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
                throw json_error("illegal codepoint");
            }
            if (cp < 0x10000) {
                detail::append_u_escape(out, cp);
            } else {
                cp -= 0x10000;
                detail::append_u_escape(out, 0xD800 + (cp >> 10));
                detail::append_u_escape(out, 0xDC00 + (cp & 0x3FF));
            }
            continue;
        }
        ++it;
        switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case 0x08:
                out += "\\b";
                break;
            case 0x09:
                out += "\\t";
                break;
            case 0x0A:
                out += "\\n";
                break;
            case 0x0C:
                out += "\\f";
                break;
            case 0x0D:
                out += "\\r";
                break;
            default:
                if (byte < 0x20) {
                    detail::append_u_escape(out, byte);
                } else {
                    out += static_cast<char>(byte);
                }
        }
    }
    out += '"';
}

// One counter or gauge value with its labels; the views point into the metric.
struct json_counter_metric_t {
    std::vector<std::pair<std::string_view, std::string_view>> labels;
    std::variant<int64_t, double> value;
};

struct json_counter_t {
    std::string_view name;
    std::string_view help;
    std::string_view type;
    std::vector<json_counter_metric_t> metrics;
};

inline void append_json_value(std::string& out, const std::variant<int64_t, double>& value) {
    if (const auto* i = std::get_if<int64_t>(&value)) {
        out += std::to_string(*i);
    } else if (const double d = std::get<double>(value); std::isfinite(d)) {
        append_double(out, "%g", d);
    } else {
        out += "null";  // printf's nan or inf would make the whole text unreadable
    }
}

inline void append_json_labels(std::string& out,
                               const std::vector<std::pair<std::string_view, std::string_view>>& labels) {
    out += '{';
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i != 0) {
            out += ',';
        }
        append_json_string(out, labels[i].first);
        out += ':';
        append_json_string(out, labels[i].second);
    }
    out += '}';
}

// The members every metric record starts with, up to the opening of its metrics list.
inline void append_json_head(std::string& out, std::string_view name, std::string_view help, std::string_view type) {
    out += "{\"name\":";
    append_json_string(out, name);
    out += ",\"help\":";
    append_json_string(out, help);
    out += ",\"type\":";
    append_json_string(out, type);
    out += ",\"metrics\":[";
}

// {"name":..,"help":..,"type":..,"metrics":[{"labels":{..},"value":..},..]}
inline void to_json(const json_counter_t& record, std::string& out) {
    append_json_head(out, record.name, record.help, record.type);
    for (std::size_t i = 0; i < record.metrics.size(); ++i) {
        if (i != 0) {
            out += ',';
        }
        out += "{\"labels\":";
        append_json_labels(out, record.metrics[i].labels);
        out += ",\"value\":";
        append_json_value(out, record.metrics[i].value);
        out += '}';
    }
    out += "]}";
}

}  // namespace zdq::metric
