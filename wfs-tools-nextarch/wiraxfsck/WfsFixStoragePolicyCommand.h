#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "wfs-tools-nextarch/common/WfsCommandBase.h"

struct WdoFileStatus;

// "-fixStoragePolicy": brings the block objects of one file, or of every file of a tree
// with "-recursively", into the storage class of a storage policy: each object is copied
// onto itself in the new class, or, for the two restore policies, an archived object is
// restored for "-restoreDays" days. Objects already in the class are left alone. Runs on
// the calling thread, one object request at a time.
class WfsFixStoragePolicyCommand : public WfsCommandBase {
public:
    WfsFixStoragePolicyCommand();

    std::shared_ptr<WordList> getOptions() override;
    std::shared_ptr<WordList> getParams() override;
    std::shared_ptr<WfsStatus> doRun() override;

    // Every block object of one file; the first failing location's status after all were tried.
    std::shared_ptr<WfsStatus> setStorageClass(const std::shared_ptr<WdoFileStatus>& fileStatus);
    // The class a policy name moves objects to, compared without regard to case; "Restore"
    // for the restore policies; empty (never null) for a policy that is not supported.
    static std::shared_ptr<std::string> getStorageClass(const std::string& policyName);

protected:
    std::shared_ptr<WfsStoreSystem> storeSystem;
    std::shared_ptr<std::string> storageClass;
    // Days a restored copy stays readable; sent only with restore requests.
    int32_t restoreDays = 1;
    std::atomic<int64_t> processedFileNum{0};
    std::atomic<int64_t> failedFileNum{0};
    std::atomic<int64_t> processedNormalBlockNum{0};
    std::atomic<int64_t> failedNormalBlockNum{0};
    std::atomic<int64_t> processedDeltaBlockNum{0};
    std::atomic<int64_t> failedDeltaBlockNum{0};
};
