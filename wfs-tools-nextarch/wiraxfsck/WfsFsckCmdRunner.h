#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "wfs-tools-nextarch/common/WfsCmdRunnerBase.h"

// The tool's one runner: its table maps each command word (without the leading '-',
// exact and case-sensitive) to a factory that makes a fresh command per call.
// Built once at start-up; used from the main thread only.
class WfsFsckCmdRunner : public WfsCmdRunnerBase {
public:
    using Factory = std::function<std::shared_ptr<WfsCommandBase>()>;

    WfsFsckCmdRunner(int argc, char** argv);

    void printHelp() override;
    std::shared_ptr<WfsCommandBase> getCommand(const std::string& name) override;

private:
    void initFunctionsMap();

    std::shared_ptr<std::unordered_map<std::string, Factory>> commands;
};
