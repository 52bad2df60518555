#pragma once

#include <memory>
#include <string>

#include "wfs-tools-nextarch/common/WfsCommandBase.h"

// "-fixMigStdInfo": fixes the standard-class migration info of a file.
class WfsFixMigStdInfoCommand : public WfsCommandBase {
public:
    WfsFixMigStdInfoCommand();

    std::shared_ptr<WordList> getOptions() override;
    std::shared_ptr<WordList> getParams() override;
    std::shared_ptr<WfsStatus> doRun() override;
};
