#pragma once

#include <map>
#include <memory>
#include <string>

#include "wirax-store/core/WcomOptions.h"

// The tool's configuration front: the file "wiraxfs.cfg" in the directory named by
// WIRAXSDK_CONF_DIR, its general section, and the "client" section that the tool copies into
// each command's store configuration. Built and loaded by one command start-up.
class WfsCmdOptions : public WcomOptions {
public:
    static constexpr const char* kConfFileName = "wiraxfs.cfg";
    static constexpr const char* kConfDirVariable = "WIRAXSDK_CONF_DIR";

    explicit WfsCmdOptions(std::shared_ptr<WcomArguments> arguments);

    std::shared_ptr<std::string> getVersion() override;
    std::shared_ptr<std::string> getGitRevision() override;
    // Every key of the "client" section with its value, from the file alone; empty when the
    // file has no such section.
    std::map<std::string, std::string> getConfMap();

    std::shared_ptr<std::string> section;
};
