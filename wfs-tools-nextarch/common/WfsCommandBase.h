#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "wfs-common-nextarch/ccapi/WfsStatus.h"

// The base of every command of the tool. A runner creates one command per process run
// and calls run() with the words after the command word; run() parses them against the
// command's parameters (words that take the next word as value) and flags (words that
// stand alone), then calls doRun(). Used from the main thread only.
class WfsCommandBase {
public:
    using Word = std::shared_ptr<std::string>;
    using WordList = std::vector<Word>;

    // expectedArgCount: the number of positional words required; negative means any.
    explicit WfsCommandBase(int32_t expectedArgCount);
    virtual ~WfsCommandBase() = default;

    WfsCommandBase(const WfsCommandBase&) = delete;
    WfsCommandBase& operator=(const WfsCommandBase&) = delete;

    virtual std::shared_ptr<WfsStatus> run(const std::shared_ptr<WordList>& words);
    virtual std::shared_ptr<WfsStatus> parse(const std::shared_ptr<WordList>& words);
    // Flag names, with their leading '-'.
    virtual std::shared_ptr<WordList> getOptions() = 0;
    // Names of the parameters that take a value, with their leading '-'.
    virtual std::shared_ptr<WordList> getParams() = 0;
    virtual std::shared_ptr<WfsStatus> doRun() = 0;

    // These read what parse() collected; they may only be used after parse() ran.
    bool checkParam(const std::string& name) const;
    bool checkOption(const std::string& name) const;
    // A new copy of the first value given for the parameter, or null when it was not given.
    std::shared_ptr<std::string> getParam(const std::string& name) const;

    // A word from the command line as an error line may echo it: bytes a terminal would act
    // on escaped as by escapeControls, and a word longer than kMaxShownWordBytes cut there,
    // with the marker "...(<n> bytes)" naming its whole length. Ordinary words are unchanged.
    static std::string shownWord(std::string_view word);
    // The text with C0 controls and DEL written as \n, \r, \t, \e or \xHH, and bytes that are
    // C1 controls or not well-formed UTF-8 as \xHH; other text, UTF-8 included, is unchanged.
    static std::string escapeControls(std::string_view text);
    static constexpr size_t kMaxShownWordBytes = 256;

    const std::shared_ptr<WordList>& getArguments() const { return arguments; }
    const std::shared_ptr<std::unordered_map<std::string, std::string>>& getExtraConf() const {
        return extraConf;
    }

protected:
    // A new shared list of the given words, for getOptions() and getParams().
    static std::shared_ptr<WordList> makeWordList(std::initializer_list<const char*> words);
    // The status of a command whose work this build does not have yet (code 30003).
    static std::shared_ptr<WfsStatus> notBuiltYet(const std::string& commandWord);

    int32_t expectedArgCount;
    std::shared_ptr<WordList> arguments;
    std::shared_ptr<std::unordered_set<std::string>> optionsGiven;
    std::shared_ptr<std::vector<std::pair<std::string, std::string>>> params;
    // When a key is given twice the first value stays.
    std::shared_ptr<std::unordered_map<std::string, std::string>> extraConf;
    bool rootPoliciesEnabled = false;
    std::unordered_map<std::string, std::string> rootPolicyMap;

private:
    std::shared_ptr<WfsStatus> parseExtraConf(const std::string& pair);
};
