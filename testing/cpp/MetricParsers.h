/*
 * Reads metrics output back into plain structures for tests to inspect. parsePrometheus() turns
 * exposition text into families of samples. For metrics files, the path is ownMetricsFileLines()
 * to collect the lines, metricsLineText() to check and cut the time stamp, and JsonReader::parse()
 * to build a Json tree from the rest. Input that the parsers refuse raises an exception instead of
 * being skipped, so a test cannot pass over a broken line. Numbers stay as text throughout, which
 * lets a test compare the exact spelling.
 */
#pragma once

// Small readers of the Prometheus text form and of JSON, written apart from the library's
// writers so that the tests check what a scraper or a metrics-file reader would see.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace metric_test {

// Labels keep the order of the line, and repeated names are kept as separate entries.
struct Sample {
    std::string name;
    std::vector<std::pair<std::string, std::string>> labels;
    std::string value;
};

// Built up as lines come in, in whatever order: help or type stays empty when its line is absent,
// and samples stays empty when there are heads alone.
struct Family {
    std::string help;
    std::string type;
    std::vector<Sample> samples;
};

// Families by name, from "# HELP", "# TYPE" and sample lines; throws on a malformed line.
inline std::map<std::string, Family> parsePrometheus(std::string_view text) {
    std::map<std::string, Family> out;
    auto fail = [](const std::string& why) { throw std::runtime_error("bad exposition: " + why); };
    auto unescape = [&](std::string_view s, bool quoted) {
        std::string v;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] != '\\') {
                v += s[i];
                continue;
            }
            if (++i == s.size()) {
                fail("dangling backslash");
            }
            if (s[i] == '\\') {
                v += '\\';
            } else if (s[i] == 'n') {
                v += '\n';
            } else if (s[i] == '"' && quoted) {
                v += '"';
            } else {
                fail("unknown escape");
            }
        }
        return v;
    };
    // A name ends at a space or a brace that is not escaped.
    auto readName = [&](std::string_view line, std::size_t& at) {
        std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '{') {
            // Steps over an escaped byte together with its backslash. A backslash at the very end
            // moves at one past the line, which the check below turns into an error before substr
            // is reached.
            at += line[at] == '\\' ? 2 : 1;
        }
        if (at > line.size()) {
            fail("name cut");
        }
        return unescape(line.substr(start, at - start), true);
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // Each line must be closed by a line feed, so text cut off in its last line is refused.
        if (end == std::string_view::npos) {
            fail("last line without line feed");
        }
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.starts_with("# HELP ") || line.starts_with("# TYPE ")) {
            // Both prefixes are 7 bytes long, so the name starts at 7.
            std::size_t at = 7;
            std::string name = readName(line, at);
            if (at >= line.size() || line[at] != ' ') {
                fail("head without text");
            }
            // The two heads differ at index 2, 'H' or 'T', which picks the field to fill. A second
            // head of the same kind for a name replaces the first.
            std::string rest = unescape(line.substr(at + 1), false);
            (line[2] == 'H' ? out[name].help : out[name].type) = rest;
            continue;
        }
        Sample sample;
        std::size_t at = 0;
        sample.name = readName(line, at);
        if (at < line.size() && line[at] == '{') {
            ++at;
            while (true) {
                // For a{x="1",y="2"} 3 the first round has at 2, eq 3, the value from 5 and the
                // closing quote at 6; the comma at 7 moves at to 8, where y starts. A comma
                // promises another label, so {x="1",} is refused, and so is an empty {}.
                std::size_t eq = line.find('=', at);
                if (eq == std::string_view::npos || eq + 1 >= line.size() || line[eq + 1] != '"') {
                    fail("label without value");
                }
                std::string labelName = unescape(line.substr(at, eq - at), true);
                std::size_t v = eq + 2;
                std::size_t close = v;
                // Skips escaped bytes in pairs so that an escaped quote does not end the value.
                while (close < line.size() && line[close] != '"') {
                    close += line[close] == '\\' ? 2 : 1;
                }
                if (close >= line.size()) {
                    fail("unterminated label value");
                }
                sample.labels.emplace_back(labelName, unescape(line.substr(v, close - v), true));
                at = close + 1;
                if (at < line.size() && line[at] == ',') {
                    ++at;
                    continue;
                }
                if (at >= line.size() || line[at] != '}') {
                    fail("label set not closed");
                }
                ++at;
                break;
            }
        }
        // An empty line ends up here as well and is an error.
        if (at >= line.size() || line[at] != ' ') {
            fail("sample without value");
        }
        sample.value = std::string(line.substr(at + 1));
        // Everything after the separating space must be one word, so a sample with a time stamp
        // after its value is refused.
        if (sample.value.empty() || sample.value.find(' ') != std::string::npos) {
            fail("bad value");
        }
        // The family is looked up before push_back moves the sample, so the name is still whole
        // when it serves as the key.
        out[sample.name].samples.push_back(std::move(sample));
    }
    return out;
}

// The JSON text of one metrics-file line, "YYYY-MM-DD HH:MM:SS.mmm " + text; throws when
// the line has another shape.
inline std::string metricsLineText(std::string_view line) {
    // A d stands for one digit and other characters stand for themselves. Ranges are not checked,
    // so month 99 passes. The shape is 24 bytes long, and the text returned starts at index 24.
    static constexpr std::string_view shape = "dddd-dd-dd dd:dd:dd.ddd ";
    if (line.size() < shape.size()) {
        throw std::runtime_error("short metrics line");
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const char c = line[i];
        if (shape[i] == 'd' ? (c < '0' || c > '9') : c != shape[i]) {
            throw std::runtime_error("bad metrics line stamp: " + std::string(line.substr(0, shape.size())));
        }
    }
    return std::string(line.substr(shape.size()));
}

// Every line of this process's metrics files in the per-process directory under dir (the
// pid-append layout), in file name order; none when the directory is missing.
inline std::vector<std::string> ownMetricsFileLines(const std::string& dir) {
    const auto own = std::filesystem::path(dir) / std::to_string(::getpid());
    std::vector<std::string> files;
    if (!std::filesystem::exists(own)) {
        return {};
    }
    for (const auto& e : std::filesystem::directory_iterator(own)) {
        files.push_back(e.path().string());
    }
    // A directory iterator gives no fixed order. The sort compares paths as text, so a name ending
    // in 10 comes before one ending in 2.
    std::sort(files.begin(), files.end());
    std::vector<std::string> lines;
    for (const auto& f : files) {
        std::ifstream in(f);
        // getline drops the line feed, and a last line without one is still returned.
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
    }
    return lines;
}

// kind tells which field holds the value: text for strings and numbers, items for arrays, members
// for objects. Members keep their order in the text, and duplicates are not merged.
struct Json {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    std::string text;  // a string's value or a number's spelling
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;

    // Returns the first member of that name. A value that is not an object has no members and so
    // throws the same error as a missing key. The reference lives as long as this Json.
    const Json& at(std::string_view key) const {
        for (const auto& [k, v] : members) {
            if (k == key) {
                return v;
            }
        }
        throw std::runtime_error("no member " + std::string(key));
    }
};

// Strict JSON as the metrics files hold it: one value, nothing after it and no white space
// between tokens; \u escapes (with surrogate pairs) become UTF-8.
class JsonReader {
public:
    static Json parse(std::string_view text) {
        JsonReader r(text);
        Json v = r.value();
        // Called at the end too, so that a trailing space or line feed is reported as white space,
        // and other leftovers as trailing bytes.
        r.space();
        if (r.at_ != text.size()) {
            r.fail("trailing bytes");
        }
        return v;
    }

private:
    explicit JsonReader(std::string_view s) : s_(s) {}
    [[noreturn]] void fail(const std::string& why) const {
        throw std::runtime_error("bad JSON at " + std::to_string(at_) + ": " + why);
    }
    // Refuses white space and does not skip it. peek() calls this first, so the rule holds before
    // each token that is looked at through it.
    void space() {
        if (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\t' || s_[at_] == '\r')) {
            fail("white space");
        }
    }
    char peek() {
        space();
        if (at_ >= s_.size()) {
            fail("end of text");
        }
        return s_[at_];
    }
    void expect(char c) {
        if (peek() != c) {
            fail(std::string("expected ") + c);
        }
        ++at_;
    }
    // Reads one value starting at at_ and leaves at_ just past it. Arrays and objects call it
    // again for their parts, so nesting in the text becomes depth on the call stack.
    Json value() {
        Json v;
        char c = peek();
        if (c == '{') {
            v.kind = Json::Object;
            ++at_;
            if (peek() == '}') {
                ++at_;
                return v;
            }
            while (true) {
                // Checked again after each comma, so {"a":1,} fails here. In an array the same
                // slip fails in the nested value(), which finds ']' where a value should start.
                if (peek() != '"') {
                    fail("member name");
                }
                std::string key = string();
                expect(':');
                v.members.emplace_back(std::move(key), value());
                if (peek() == ',') {
                    ++at_;
                    continue;
                }
                expect('}');
                return v;
            }
        }
        if (c == '[') {
            v.kind = Json::Array;
            ++at_;
            if (peek() == ']') {
                ++at_;
                return v;
            }
            while (true) {
                v.items.push_back(value());
                if (peek() == ',') {
                    ++at_;
                    continue;
                }
                expect(']');
                return v;
            }
        }
        if (c == '"') {
            v.kind = Json::String;
            v.text = string();
            return v;
        }
        // The kind is Null by default, so moving past the four letters is enough.
        if (s_.substr(at_).starts_with("null")) {
            at_ += 4;
            return v;
        }
        std::size_t start = at_;
        // Takes the whole run of number characters and keeps it unconverted, so 1.50 stays "1.50".
        // An empty run means that no value starts here.
        while (at_ < s_.size() && std::string_view("+-0123456789.eE").find(s_[at_]) != std::string_view::npos) {
            ++at_;
        }
        if (start == at_) {
            fail("unexpected byte");
        }
        v.kind = Json::Number;
        v.text = std::string(s_.substr(start, at_ - start));
        return v;
    }
    uint32_t hex4() {
        if (at_ + 4 > s_.size()) {
            fail("short \\u");
        }
        uint32_t u = std::stoul(std::string(s_.substr(at_, 4)), nullptr, 16);
        at_ += 4;
        return u;
    }
    // Writes 1 to 4 bytes by the size of the code point: 0x20AC falls in the third range and
    // becomes E2 82 AC.
    static void utf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    // Serves member names and string values alike. The caller must have seen the opening quote at
    // at_, since it is stepped over unchecked; on return at_ is past the closing one.
    std::string string() {
        ++at_;  // the opening quote
        std::string out;
        while (true) {
            if (at_ >= s_.size()) {
                fail("unterminated string");
            }
            // As plain char, bytes from 0x80 up could be negative and fail the control byte test
            // below; unsigned, they pass through and UTF-8 text is copied as it is.
            auto c = static_cast<unsigned char>(s_[at_++]);
            if (c == '"') {
                return out;
            }
            if (c < 0x20) {
                fail("raw control byte in string");
            }
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (at_ >= s_.size()) {
                fail("dangling backslash");
            }
            char e = s_[at_++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    uint32_t u = hex4();
                    if (u >= 0xD800 && u <= 0xDBFF) {
                        if (!s_.substr(at_).starts_with("\\u")) {
                            fail("lone high surrogate");
                        }
                        at_ += 2;
                        uint32_t low = hex4();
                        if (low < 0xDC00 || low > 0xDFFF) {
                            fail("bad low surrogate");
                        }
                        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                    } else if (u >= 0xDC00 && u <= 0xDFFF) {
                        fail("lone low surrogate");
                    }
                    utf8(out, u);
                    break;
                }
                default:
                    fail("unknown escape");
            }
        }
    }

    // Views the caller's text, which must last for the parse. The Json holds its own strings and
    // does not depend on it afterwards.
    std::string_view s_;
    std::size_t at_ = 0;
};

}  // namespace metric_test
