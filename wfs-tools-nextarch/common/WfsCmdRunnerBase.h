#pragma once

#include <memory>
#include <string>

#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-tools-nextarch/common/WfsCommandBase.h"

// The base of a runner: a family of commands picked by their word. run() finds the
// command word in argv, asks the concrete runner for the command, runs it on the words
// that follow and prints a failed status. argv is the process's own; it is not copied.
class WfsCmdRunnerBase {
public:
    WfsCmdRunnerBase(bool multiRunner, int argc, char** argv);
    virtual ~WfsCmdRunnerBase() = default;

    WfsCmdRunnerBase(const WfsCmdRunnerBase&) = delete;
    WfsCmdRunnerBase& operator=(const WfsCmdRunnerBase&) = delete;

    // The process exit status: 0 on success, 1 on any failure.
    virtual int run();
    virtual void printHelp() = 0;
    // name is the command word without its leading '-'; null when the runner has no such command.
    virtual std::shared_ptr<WfsCommandBase> getCommand(const std::string& name) = 0;

    // Prints errorLine(status) on standard output.
    void printError(const WfsStatus& status);
    // "ERROR: code=<code>, message=<status text>", one line whatever the status says.
    static std::string errorLine(const WfsStatus& status);

protected:
    bool multiRunner;
    int argc;
    char** argv;
};
