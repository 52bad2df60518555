/*
 * Answers version queries from the build information and gives out one section of the
 * configuration as a plain map, after looking for that section among those the file has.
 */
#include "wfs-tools-nextarch/common/WfsCmdOptions.h"

#include "wirax-base/core/WcomBuildInfo.h"

WfsCmdOptions::WfsCmdOptions(std::shared_ptr<WcomArguments> arguments)
    : WcomOptions(std::make_shared<std::string>("wiraxfs"), std::move(arguments), kConfFileName, kConfDirVariable),
      section(std::make_shared<std::string>("client")) {}

std::shared_ptr<std::string> WfsCmdOptions::getVersion() {
    return std::make_shared<std::string>(WcomBuildInfo::version());
}

std::shared_ptr<std::string> WfsCmdOptions::getGitRevision() {
    return std::make_shared<std::string>(WcomBuildInfo::commitId());
}

std::map<std::string, std::string> WfsCmdOptions::getConfMap() {
    const auto sections = getConfSections();
    if (sections) {
        for (const auto& name : *sections) {
            // Section pointers may be null, and the match is exact: "Client" does not count as
            // "client".
            if (name && *name == *section) {
                return WcomOptions::getConfMap(section);
            }
        }
    }
    return {};
}
