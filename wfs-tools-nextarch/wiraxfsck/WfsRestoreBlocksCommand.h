#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "wfs-tools-nextarch/common/WfsCommandBase.h"

class WfsCloudBackendService;
class WdoOperationOptions;
struct WfsKvyFileStatus;

// "-restoreBlocks": restores the archived block objects named in the error manifests of the
// storage-management service's unarchive-copy tasks, found under the bucket's task queue.
// Every object gets its line on standard output; the run fails (after those lines) when a
// listing, a manifest, a line or a restore failed, but not for a restore already running.
class WfsRestoreBlocksCommand : public WfsCommandBase {
public:
    WfsRestoreBlocksCommand();

    std::shared_ptr<WordList> getOptions() override;
    std::shared_ptr<WordList> getParams() override;
    std::shared_ptr<WfsStatus> doRun() override;

    // The status of one block object URL, and its restore, or that of every object directly
    // inside it when it is a directory of slices.
    std::shared_ptr<WfsStatus> checkAndRestoreBlock(const std::shared_ptr<WfsStoreSystem>& storeSystem,
                                                    const std::shared_ptr<WfsCloudBackendService>& backendService,
                                                    const std::shared_ptr<std::string>& objectUrl);
    // Decides for one object whether to restore it, prints the outcome and asks for the
    // restore; true when the store refused it.
    bool restoreBlock(const std::shared_ptr<WfsStoreSystem>& storeSystem,
                      const std::shared_ptr<WfsCloudBackendService>& backendService, WfsKvyFileStatus objectStatus);

    // Bytes read from a manifest at a time, whatever length its listing claims.
    static constexpr int64_t kReadChunkBytes = 1 << 20;

private:
    // The failures of one run; any of them makes the run fail after its lines.
    struct Failures {
        int64_t restores = 0;
        int64_t manifests = 0;
        int64_t lines = 0;
        std::string listing;
    };

    void restoreTaskFile(const std::shared_ptr<WfsStoreSystem>& storeSystem,
                         const std::shared_ptr<WfsCloudBackendService>& backendService, const WfsKvyFileStatus& entry);
    void restoreTaskLine(const std::shared_ptr<WfsStoreSystem>& storeSystem,
                         const std::shared_ptr<WfsCloudBackendService>& backendService, const std::string& text,
                         const std::string& key, bool valid, bool fromBucketRoot);
    std::shared_ptr<WdoOperationOptions> freshOptions() const;
    std::shared_ptr<WfsStatus> outcome() const;

    std::optional<int32_t> restoreDays;
    int64_t windowMs = 0;
    int64_t now = 0;
    std::shared_ptr<WdoOperationOptions> operationOptions;
    Failures failures;
};
