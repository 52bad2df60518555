#pragma once

#include <memory>
#include <string>

#include "wfs-tools-nextarch/common/WfsCommandBase.h"

// "-fixMigStdInfo": every file under a path recorded with the Standard policy and no fs state
// gets its policy cleared (the walk of the namespace calls). Prints one success line.
class WfsFixMigStdInfoCommand : public WfsCommandBase {
public:
    WfsFixMigStdInfoCommand();

    std::shared_ptr<WordList> getOptions() override;
    std::shared_ptr<WordList> getParams() override;
    std::shared_ptr<WfsStatus> doRun() override;

    std::shared_ptr<WfsStatus> fixMigStdInfo(const Store& store, const Path& path);
};
