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

#include "wirax-base/core/WcomShownText.h"

namespace {

constexpr const char* kExtraConfWord = "--extraConf";
constexpr const char* kExtraConfInvalid = "Extra conf is invalid: should be 'key=value' format";

// Only the space character counts, so a tab at either end stays in the text.
std::string trimSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// Null lists and null words are skipped, so a command without flags or parameters may return null
// from getOptions() or getParams().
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

std::string WfsCommandBase::escapeControls(std::string_view text) { return WcomShownText::escapeControls(text); }

std::string WfsCommandBase::shownWord(std::string_view word) { return WcomShownText::shownWord(word); }

std::string WfsCommandBase::serviceText(std::string_view text) { return WcomShownText::serviceText(text); }

bool WfsCommandBase::parseWholeNumber(std::string_view text, int32_t& out) {
    size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        at = 1;
    }
    // True for empty text and for a lone sign, where at equals the size (0 or 1).
    if (at == text.size()) {
        return false;
    }
    int64_t value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') {
            return false;
        }
        value = value * 10 + (text[at] - '0');
        // The bound is one above INT32_MAX so that the digits of -2147483648 get through the loop.
        // Testing after each digit keeps value far below the int64_t limit however long the text
        // is.
        if (value > static_cast<int64_t>(INT32_MAX) + 1) {
            return false;
        }
    }
    value = negative ? -value : value;
    // 2147483648 without a minus sign passes the loop and is refused here; with one it equals
    // INT32_MIN and is accepted.
    if (value > INT32_MAX || value < INT32_MIN) {
        return false;
    }
    out = static_cast<int32_t>(value);
    return true;
}

std::shared_ptr<WfsStatus> WfsCommandBase::run(const std::shared_ptr<WordList>& words) {
    auto status = parse(words);
    // parse() is virtual; a null status from an override counts as success.
    if (status && !status->ok()) {
        return status;
    }
    return doRun();
}

std::shared_ptr<WfsStatus> WfsCommandBase::parse(const std::shared_ptr<WordList>& words) {
    // All four collections are made new, so a repeated parse keeps nothing from the one before,
    // and the getters have something to read even when parsing stops at an error.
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
        // Flags are looked up first, so a name declared both as flag and as parameter takes no
        // value.
        if (flagNames.contains(*word)) {
            optionsGiven->insert(*word);
        } else if (paramNames.contains(*word)) {
            if (i + 1 >= count) {
                return WfsStatus::InvalidArgument("Absent value for parameter key " + shownWord(*word));
            }
            // The next word is the value whatever it looks like: for a parameter "-n", the words
            // "-n -5" give "-5", and an empty word gives an empty value rather than the "Empty
            // argument" error.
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
            // Positional words therefore cannot begin with '-': a lone "-" or a "-5" ends here
            // unless it is a declared name or a parameter's value.
            return WfsStatus::InvalidArgument("Unknown argument " + shownWord(*word));
        } else {
            arguments->push_back(word);
        }
    }

    // Flags, parameters and their values are not counted. The sign test comes first because a
    // negative count cast to size_t would become a huge number that no command line matches.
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
    // For "a = b=c" the first '=' is at index 2, so the key is "a" and the value "b=c".
    std::string key = trimSpaces(std::string_view(pair).substr(0, eq));
    // The first value given for a key holds, in whichever of its spellings it came.
    if (const std::string other = otherKeySpelling(key); !other.empty() && extraConf->contains(other)) {
        return WfsStatus::OK();
    }
    // try_emplace leaves an existing entry untouched, which covers a key repeated in the same
    // spelling; the check above covers the other one.
    extraConf->try_emplace(std::move(key), trimSpaces(std::string_view(pair).substr(eq + 1)));
    return WfsStatus::OK();
}

std::string WfsCommandBase::otherKeySpelling(std::string_view key) {
    constexpr std::string_view kClientPrefix = "fs.tqr.";
    // Tested before the general "fs." case, which would also match these keys and return nothing.
    // "fs.tqr.x" gives "x", "x" gives "fs.tqr.x", and "fs.other" gives an empty string.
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
    // No word may be null, because a std::string cannot be built from a null pointer.
    for (const char* word : words) {
        list->push_back(std::make_shared<std::string>(word));
    }
    return list;
}

bool WfsCommandBase::checkParam(const std::string& name) const {
    // params is null until parse() has run, and the answer is then false.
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
    // params keeps repeated parameters in command-line order, so the scan stops at the earliest:
    // "-n 1 -n 2" gives "1".
    for (const auto& [key, value] : *params) {
        if (key == name) {
            return std::make_shared<std::string>(value);
        }
    }
    return nullptr;
}
