#pragma once

#include <memory>
#include <string>

#include "wfs-tools-nextarch/common/WfsCommandBase.h"

// "-fixMigFileInfo": under a path in a cold storage policy, every file in that policy gets the
// policy moved into its fs state and its policy cleared (the walk of the namespace calls).
// Prints one success line.
class WfsFixMigFileInfoCommand : public WfsCommandBase {
public:
    WfsFixMigFileInfoCommand();

    std::shared_ptr<WordList> getOptions() override;
    std::shared_ptr<WordList> getParams() override;
    std::shared_ptr<WfsStatus> doRun() override;

    std::shared_ptr<WfsStatus> fixMigFileInfo(const Store& store, const Path& path);
};
