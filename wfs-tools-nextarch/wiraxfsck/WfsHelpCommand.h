#pragma once

#include <functional>
#include <memory>

#include "wfs-tools-nextarch/common/WfsCommandBase.h"

// Prints its runner's help. Accepts any positional words and declares nothing else.
class WfsHelpCommand : public WfsCommandBase {
public:
    WfsHelpCommand(int32_t expectedArgCount, std::function<void()> helpAction);

    std::shared_ptr<WordList> getOptions() override;
    std::shared_ptr<WordList> getParams() override;
    std::shared_ptr<WfsStatus> doRun() override;

private:
    std::function<void()> helpAction;
};
