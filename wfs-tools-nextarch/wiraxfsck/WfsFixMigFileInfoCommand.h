#pragma once

#include <memory>
#include <string>

#include "wfs-tools-nextarch/common/WfsCommandBase.h"

// "-fixMigFileInfo": fixes the migration info of a file.
class WfsFixMigFileInfoCommand : public WfsCommandBase {
public:
    WfsFixMigFileInfoCommand();

    std::shared_ptr<WordList> getOptions() override;
    std::shared_ptr<WordList> getParams() override;
    std::shared_ptr<WfsStatus> doRun() override;
};
