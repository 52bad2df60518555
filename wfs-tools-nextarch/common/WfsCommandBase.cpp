// The command base: the command line parsed against a command's parameters and flags, and
// its words as error lines may show them.
#include "wfs-tools-nextarch/common/WfsCommandBase.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

constexpr const char* kExtraConfWord = "--extraConf";
constexpr const char* kExtraConfInvalid = "Extra conf is invalid: should be 'key=value' format";

std::string trimSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// The length of the well-formed UTF-8 sequence of two or more bytes at `at`, or 0.
size_t utf8SequenceLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned lead = byte(at);
    size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        const unsigned next = byte(at + i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
            return 0;
        }
    }
    return length;
}

void appendHexEscape(std::string& out, unsigned char byte) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out.append("\\x");
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0x0F]);
}

std::unordered_set<std::string> toSet(const std::shared_ptr<WfsCommandBase::WordList>& words) {
    std::unordered_set<std::string> set;
    if (words) {
        for (const auto& word : *words) {
            if (word) {
                set.insert(*word);
            }
        }
    }
    return set;
}

}  // namespace

WfsCommandBase::WfsCommandBase(int32_t expectedArgCount) : expectedArgCount(expectedArgCount) {}

std::string WfsCommandBase::escapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        if (c >= 0x80) {
            const size_t length = utf8SequenceLength(text, i);
            // U+0080..U+009F are the C1 controls (CSI among them).
            const bool c1 = length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
            if (length > 0 && !c1) {
                out.append(text.substr(i, length));
                i += length;
                continue;
            }
            appendHexEscape(out, c);
            ++i;
            continue;
        }
        switch (c) {
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                out.append("\\r");
                break;
            case '\t':
                out.append("\\t");
                break;
            case 0x1B:
                out.append("\\e");
                break;
            default:
                appendHexEscape(out, c);
                break;
        }
        ++i;
    }
    return out;
}

std::string WfsCommandBase::shownWord(std::string_view word) {
    if (word.size() <= kMaxShownWordBytes) {
        return escapeControls(word);
    }
    // Cut before a UTF-8 continuation byte, never inside a character.
    size_t cut = kMaxShownWordBytes;
    while (cut > 0 && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return escapeControls(word.substr(0, cut)) + "...(" + std::to_string(word.size()) + " bytes)";
}

std::string WfsCommandBase::shownMessage(std::string_view text) {
    std::string out;
    out.reserve(std::min(text.size(), 4 * kMaxEchoedWordBytes));
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find(' ', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view word = text.substr(start, end - start);
        out.append(word.size() > kMaxEchoedWordBytes ? shownWord(word) : escapeControls(word));
        if (end == text.size()) {
            break;
        }
        out.push_back(' ');
        start = end + 1;
    }
    return out;
}

bool WfsCommandBase::parseWholeNumber(std::string_view text, int32_t& out) {
    size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        at = 1;
    }
    if (at == text.size()) {
        return false;
    }
    int64_t value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') {
            return false;
        }
        value = value * 10 + (text[at] - '0');
        if (value > static_cast<int64_t>(INT32_MAX) + 1) {
            return false;
        }
    }
    value = negative ? -value : value;
    if (value > INT32_MAX || value < INT32_MIN) {
        return false;
    }
    out = static_cast<int32_t>(value);
    return true;
}

std::shared_ptr<WfsStatus> WfsCommandBase::run(const std::shared_ptr<WordList>& words) {
    auto status = parse(words);
    if (status && !status->ok()) {
        return status;
    }
    return doRun();
}

std::shared_ptr<WfsStatus> WfsCommandBase::parse(const std::shared_ptr<WordList>& words) {
    arguments = std::make_shared<WordList>();
    optionsGiven = std::make_shared<std::unordered_set<std::string>>();
    params = std::make_shared<std::vector<std::pair<std::string, std::string>>>();
    extraConf = std::make_shared<std::unordered_map<std::string, std::string>>();

    const auto flagNames = toSet(getOptions());
    const auto paramNames = toSet(getParams());
    const size_t count = words ? words->size() : 0;

    for (size_t i = 0; i < count; ++i) {
        const Word& word = (*words)[i];
        if (!word || word->empty()) {
            return std::make_shared<WfsStatus>(WfsCode::InvalidArgument, "Empty argument");
        }
        if (flagNames.contains(*word)) {
            optionsGiven->insert(*word);
        } else if (paramNames.contains(*word)) {
            if (i + 1 >= count) {
                return WfsStatus::InvalidArgument("Absent value for parameter key " + shownWord(*word));
            }
            const Word& value = (*words)[++i];
            params->emplace_back(*word, value ? *value : std::string());
        } else if (*word == kExtraConfWord) {
            if (i + 1 >= count) {
                return WfsStatus::InvalidArgument("Extra conf is absent: should be 'key=value' format");
            }
            const Word& pair = (*words)[++i];
            auto status = parseExtraConf(pair ? *pair : std::string());
            if (!status->ok()) {
                return status;
            }
        } else if ((*word)[0] == '-') {
            return WfsStatus::InvalidArgument("Unknown argument " + shownWord(*word));
        } else {
            arguments->push_back(word);
        }
    }

    if (expectedArgCount >= 0 && arguments->size() != static_cast<size_t>(expectedArgCount)) {
        return WfsStatus::InvalidArgument("There should be " + std::to_string(expectedArgCount) + " arguments but " +
                                          std::to_string(arguments->size()) + " provided.");
    }
    return WfsStatus::OK();
}

// "key=value": the key is what precedes the first '=', the value all that follows it
// (further '=' included); both trimmed of spaces. Nothing after the '=' is refused, but a
// value of spaces only is an empty value.
std::shared_ptr<WfsStatus> WfsCommandBase::parseExtraConf(const std::string& pair) {
    const auto eq = pair.find('=');
    if (pair.empty() || eq == std::string::npos || eq + 1 == pair.size()) {
        return WfsStatus::InvalidArgument(kExtraConfInvalid);
    }
    std::string key = trimSpaces(std::string_view(pair).substr(0, eq));
    // The first value given for a key holds, in whichever of its spellings it came.
    if (const std::string other = otherKeySpelling(key); !other.empty() && extraConf->contains(other)) {
        return WfsStatus::OK();
    }
    extraConf->try_emplace(std::move(key), trimSpaces(std::string_view(pair).substr(eq + 1)));
    return WfsStatus::OK();
}

std::string WfsCommandBase::otherKeySpelling(std::string_view key) {
    constexpr std::string_view kClientPrefix = "fs.tqr.";
    if (key.starts_with(kClientPrefix)) {
        return std::string(key.substr(kClientPrefix.size()));
    }
    if (key.empty() || key.starts_with("fs.")) {
        return {};
    }
    return std::string(kClientPrefix) + std::string(key);
}

std::shared_ptr<WfsCommandBase::WordList> WfsCommandBase::makeWordList(std::initializer_list<const char*> words) {
    auto list = std::make_shared<WordList>();
    list->reserve(words.size());
    for (const char* word : words) {
        list->push_back(std::make_shared<std::string>(word));
    }
    return list;
}

bool WfsCommandBase::checkParam(const std::string& name) const {
    if (!params) {
        return false;
    }
    for (const auto& [key, value] : *params) {
        if (key == name) {
            return true;
        }
    }
    return false;
}

bool WfsCommandBase::checkOption(const std::string& name) const { return optionsGiven && optionsGiven->contains(name); }

std::shared_ptr<std::string> WfsCommandBase::getParam(const std::string& name) const {
    if (!params) {
        return nullptr;
    }
    for (const auto& [key, value] : *params) {
        if (key == name) {
            return std::make_shared<std::string>(value);
        }
    }
    return nullptr;
}
