// Feeds arbitrary word lists (NUL-separated) to the command parser of a command that has
// parameters and flags, and checks the parse's own invariants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "wfs-tools-nextarch/common/WfsCommandBase.h"

namespace {

// "-p" is listed both as a flag and as a parameter, and it is also a prefix of the other two
// parameters, so the parser meets ambiguous words. doRun adds no failure of its own.
class FuzzCommand : public WfsCommandBase {
public:
    explicit FuzzCommand(int32_t expected) : WfsCommandBase(expected) {}
    std::shared_ptr<WordList> getOptions() override { return makeWordList({"-recursively", "-p"}); }
    std::shared_ptr<WordList> getParams() override { return makeWordList({"-path", "-policy", "-p"}); }
    std::shared_ptr<WfsStatus> doRun() override { return WfsStatus::OK(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    // Gives -1 to 2: a first byte of 5 yields 0. With -1 the argument count is not checked below.
    const int32_t expected = static_cast<int32_t>(data[0] % 4) - 1;
    auto words = std::make_shared<WfsCommandBase::WordList>();
    std::string current;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0) {
            words->push_back(std::make_shared<std::string>(current));
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    // The last word needs no closing NUL, so the list is never empty: no bytes give one empty
    // word, and "a" plus NUL gives "a" and an empty word.
    words->push_back(std::make_shared<std::string>(current));

    FuzzCommand command(expected);
    auto status = command.run(words);
    if (!status) {
        abort();
    }
    if (status->ok()) {
        if (expected >= 0 && command.getArguments()->size() != static_cast<size_t>(expected)) {
            abort();
        }
        // Keys and values must come out without spaces at either end. The empty tests come first
        // because front() and back() are undefined on an empty string.
        for (const auto& [key, value] : *command.getExtraConf()) {
            if ((!key.empty() && (key.front() == ' ' || key.back() == ' ')) ||
                (!value.empty() && (value.front() == ' ' || value.back() == ' '))) {
                abort();
            }
        }
    } else if (status->getCode() != WfsCode::InvalidArgument) {
        abort();
    }
    return 0;
}
