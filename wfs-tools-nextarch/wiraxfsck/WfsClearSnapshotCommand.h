#pragma once

#include <memory>
#include <string>

#include "wfs-tools-nextarch/common/WfsCommandBase.h"

class WfsStoreSystem;

// "-clearSnapshot": asks the namespace service to clear the snapshots of one path. A path
// that runs through a symbolic link is sent once more after the links are resolved. Prints
// nothing of its own: the runner prints a failure.
class WfsClearSnapshotCommand : public WfsCommandBase {
public:
    WfsClearSnapshotCommand();

    std::shared_ptr<WordList> getOptions() override;
    std::shared_ptr<WordList> getParams() override;
    std::shared_ptr<WfsStatus> doRun() override;

    // One request for `path` (its path part when it is a full URI), and one more on the
    // resolved path when the service answers that it runs through a symbolic link.
    static std::shared_ptr<WfsStatus> clearSnapshot(const std::shared_ptr<WfsStoreSystem>& storeSystem,
                                                    const std::shared_ptr<std::string>& path);
};
