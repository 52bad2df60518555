#pragma once

#include <memory>
#include <string>

#include "wfs-tools-nextarch/common/WfsCommandBase.h"

// "-createMigFileInfo": creates the migration info of a file.
class WfsCreateMigFileInfoCommand : public WfsCommandBase {
public:
    WfsCreateMigFileInfoCommand();

    std::shared_ptr<WordList> getOptions() override;
    std::shared_ptr<WordList> getParams() override;
    std::shared_ptr<WfsStatus> doRun() override;
};
