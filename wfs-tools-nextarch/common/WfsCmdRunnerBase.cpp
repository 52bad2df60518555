#include "wfs-tools-nextarch/common/WfsCmdRunnerBase.h"

#include "wfs-tools-nextarch/common/WfsCommandOutput.h"

WfsCmdRunnerBase::WfsCmdRunnerBase(bool multiRunner, int argc, char** argv)
    : multiRunner(multiRunner), argc(argc), argv(argv) {}

int WfsCmdRunnerBase::run() {
    const int commandIndex = multiRunner ? 2 : 1;
    if (argc <= commandIndex) {
        printHelp();
        return 0;
    }

    const std::string word = argv[commandIndex] ? argv[commandIndex] : "";
    std::shared_ptr<WfsStatus> failure;
    std::shared_ptr<WfsCommandBase> command;
    if (word.empty() || word[0] != '-') {
        failure = WfsStatus::InvalidArgument("command name must start with '-'");
    } else if (word.size() == 1) {
        failure = WfsStatus::InvalidArgument("command name is empty.");
    } else {
        const std::string name = word.substr(1);
        command = getCommand(name);
        if (!command) {
            failure = WfsStatus::InvalidArgument("command name not found: " + WfsCommandBase::shownWord(name));
        }
    }
    if (failure) {
        printError(*failure);
        return 1;
    }

    auto words = std::make_shared<WfsCommandBase::WordList>();
    for (int i = commandIndex + 1; i < argc; ++i) {
        words->push_back(std::make_shared<std::string>(argv[i] ? argv[i] : ""));
    }
    const auto status = command->run(words);
    if (status && !status->ok()) {
        printError(*status);
        return 1;
    }
    return 0;
}

// One line whatever the status says: a message that carries outside text (a service's
// answer, an echoed word) never splits the line or reaches the terminal as controls. What a
// service said was bounded where it entered the message; the rest prints whole.
std::string WfsCmdRunnerBase::errorLine(const WfsStatus& status) {
    return WfsCommandBase::escapeControls("ERROR: code=" + std::to_string(static_cast<unsigned>(status.getCode())) +
                                          ", message=" + status.toString());
}

void WfsCmdRunnerBase::printError(const WfsStatus& status) { WfsCommandOutput::printLine(errorLine(status)); }
