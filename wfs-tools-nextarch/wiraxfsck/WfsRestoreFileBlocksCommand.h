#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-tools-nextarch/common/WfsCommandBase.h"

// "-restoreFileBlocks": asks the object store to restore every archived object of the blocks
// of one file: the normal blocks (one object, or a directory of slice objects each) and then
// the delta blocks. Objects in no archive class and objects with a restore under way or done
// are skipped. Prints nothing of its own; the run ends at the first failure, and restores
// asked before it stay asked.
class WfsRestoreFileBlocksCommand : public WfsCommandBase {
public:
    WfsRestoreFileBlocksCommand();

    std::shared_ptr<WordList> getOptions() override;
    std::shared_ptr<WordList> getParams() override;
    std::shared_ptr<WfsStatus> doRun() override;

    // The one-byte id of a storage-policy name in any letter case; 0 for any other name.
    static int8_t getStoragePolicyId(const std::string& name);
};
