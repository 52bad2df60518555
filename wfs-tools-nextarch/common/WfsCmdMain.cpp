#include "wfs-tools-nextarch/common/WfsCmdMain.h"

#include <string_view>

#include "wfs-tools-nextarch/common/WfsCommandOutput.h"
#include "wirax-base/core/WcomBuildInfo.h"

WfsCmdMain::WfsCmdMain(bool multiRunner)
    : multiRunner(multiRunner),
      runners(std::make_shared<std::unordered_map<std::string, std::shared_ptr<WfsCmdRunnerBase>>>()) {}

void WfsCmdMain::addRunner(const std::string& name, std::shared_ptr<WfsCmdRunnerBase> runner) {
    runners->try_emplace(name, std::move(runner));
}

int WfsCmdMain::run(int argc, char** argv) {
    if (argc < 1 || argv == nullptr) {
        WfsCommandOutput::printLine("Syntax ERROR: argument number is 0");
        return 1;
    }
    const std::string binaryName = getBinaryName(argv[0] ? argv[0] : "");
    if (argc == 1) {
        printAllHelp(binaryName);
        return 0;
    }

    const std::string_view first = argv[1] ? argv[1] : "";
    if (first == "-version" || first == "--version") {
        showVersion();
        return 0;
    }
    if (first == "-?" || first == "-help" || first == "--help") {
        printAllHelp(binaryName);
        return 0;
    }

    if (multiRunner) {
        auto it = runners->find(std::string(first));
        if (it == runners->end()) {
            printAllHelp(binaryName);
            return 1;
        }
        return it->second->run();
    }
    if (runners->size() != 1) {
        // The tool always registers exactly one runner; anything else is a build fault.
        WfsCommandOutput::printLine("Syntax ERROR: expected one command runner, found " +
                                    std::to_string(runners->size()));
        return 1;
    }
    return runners->begin()->second->run();
}

std::string WfsCmdMain::getBinaryName(const std::string& argv0) {
    const auto slash = argv0.rfind('/');
    return slash == std::string::npos ? argv0 : argv0.substr(slash + 1);
}

void WfsCmdMain::showVersion() {
    WfsCommandOutput::printLine("Project Version: " + std::string(WcomBuildInfo::version()));
    WfsCommandOutput::printLine("CommitId: " + std::string(WcomBuildInfo::commitId()));
}

void WfsCmdMain::printAllHelp(const std::string& binaryName) {
    WfsCommandOutput::printLine("\t" + binaryName);
    WfsCommandOutput::printLine("\t\t[-help]");
    WfsCommandOutput::printLine("\t\t[-version]");
    for (const auto& [name, runner] : *runners) {
        runner->printHelp();
    }
}
