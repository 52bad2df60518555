#include "wfs-tools-nextarch/common/WfsCommandBase.h"

#include <string_view>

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
                return WfsStatus::InvalidArgument("Absent value for parameter key " + *word);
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
            return WfsStatus::InvalidArgument("Unknown argument " + *word);
        } else {
            arguments->push_back(word);
        }
    }

    if (expectedArgCount >= 0 && arguments->size() != static_cast<size_t>(expectedArgCount)) {
        return WfsStatus::InvalidArgument("There should be " + std::to_string(expectedArgCount) +
                                          " arguments but " + std::to_string(arguments->size()) + " provided.");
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
    extraConf->try_emplace(trimSpaces(std::string_view(pair).substr(0, eq)),
                           trimSpaces(std::string_view(pair).substr(eq + 1)));
    return WfsStatus::OK();
}

std::shared_ptr<WfsCommandBase::WordList> WfsCommandBase::makeWordList(std::initializer_list<const char*> words) {
    auto list = std::make_shared<WordList>();
    list->reserve(words.size());
    for (const char* word : words) {
        list->push_back(std::make_shared<std::string>(word));
    }
    return list;
}

std::shared_ptr<WfsStatus> WfsCommandBase::notBuiltYet(const std::string& commandWord) {
    return std::make_shared<WfsStatus>(WfsCode::NotImplemented,
                                       "command -" + commandWord + " is not available in this build yet");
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

bool WfsCommandBase::checkOption(const std::string& name) const {
    return optionsGiven && optionsGiven->contains(name);
}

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
