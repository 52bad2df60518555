#pragma once

#include <memory>
#include <string>

#include "wfs-tools-nextarch/common/WfsCommandBase.h"

// "-getMigFileInfo": shows the migration info of a file.
class WfsGetMigFileInfoCommand : public WfsCommandBase {
public:
    WfsGetMigFileInfoCommand();

    std::shared_ptr<WordList> getOptions() override;
    std::shared_ptr<WordList> getParams() override;
    std::shared_ptr<WfsStatus> doRun() override;
};
