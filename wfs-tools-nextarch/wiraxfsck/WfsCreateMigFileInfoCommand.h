#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-tools-nextarch/common/WfsCommandBase.h"

// "-createMigFileInfo": reads the migration info of one path, sets its storage policy and
// fs state from the names given, and writes it back. Prints nothing.
class WfsCreateMigFileInfoCommand : public WfsCommandBase {
public:
    WfsCreateMigFileInfoCommand();

    std::shared_ptr<WordList> getOptions() override;
    std::shared_ptr<WordList> getParams() override;
    std::shared_ptr<WfsStatus> doRun() override;

    std::shared_ptr<WfsStatus> createMigFileInfo(const Store& store, const Path& path,
                                                 const std::shared_ptr<WdoFileStatus>& fileStatus);
    // The id of a policy or state name, compared without regard to case; -1 for any other
    // name. "UNSPECIFIED" is a policy and "UNKNOWN" a state, both 0.
    static int32_t getStoragePolicyId(const std::string& name);
    static int32_t getFsStateId(const std::string& name);
};
