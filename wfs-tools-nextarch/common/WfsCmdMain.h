#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "wfs-tools-nextarch/common/WfsCmdRunnerBase.h"

// The top-level dispatcher: answers the tool-wide words (none, the version words, the
// help words) itself and hands every other command line to a registered runner. In
// single-runner mode the first word is already the command word; in multi-runner mode
// it names the runner. Reads no configuration and starts no logging.
class WfsCmdMain {
public:
    explicit WfsCmdMain(bool multiRunner);

    // The first registration of a name wins; a later runner of the same name is dropped.
    void addRunner(const std::string& name, std::shared_ptr<WfsCmdRunnerBase> runner);
    int run(int argc, char** argv);

    static std::string getBinaryName(const std::string& argv0);
    void showVersion();
    void printAllHelp(const std::string& binaryName);

private:
    bool multiRunner;
    std::shared_ptr<std::unordered_map<std::string, std::shared_ptr<WfsCmdRunnerBase>>> runners;
};
