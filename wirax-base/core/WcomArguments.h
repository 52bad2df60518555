#pragma once

#include <memory>
#include <string>
#include <vector>

// The argument words of a command, as shared strings. A default-constructed object holds
// an empty list.
class WcomArguments {
public:
    using WordList = std::vector<std::shared_ptr<std::string>>;

    WcomArguments() : words_(std::make_shared<WordList>()) {}
    explicit WcomArguments(std::shared_ptr<WordList> words)
        : words_(words ? std::move(words) : std::make_shared<WordList>()) {}
    virtual ~WcomArguments() = default;

    const std::shared_ptr<WordList>& getArgs() const { return words_; }

private:
    std::shared_ptr<WordList> words_;
};
