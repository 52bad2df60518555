#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "wfs-tools-nextarch/common/WfsCommandBase.h"

// "-fixStoragePolicy": moves the block objects of a file or tree to the storage class of a policy.
class WfsFixStoragePolicyCommand : public WfsCommandBase {
public:
    WfsFixStoragePolicyCommand();

    std::shared_ptr<WordList> getOptions() override;
    std::shared_ptr<WordList> getParams() override;
    std::shared_ptr<WfsStatus> doRun() override;

protected:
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
