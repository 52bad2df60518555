#pragma once

#include <atomic>
#include <cstdint>

#include "wfs-common-nextarch/ccapi/WfsQuotaUsage.h"

// The totals of a content summary as the client counts them: many directory tasks add to
// the counters at once (relaxed atomic additions; the totals are read after every task has
// ended). Quota and space quota start as none (-1), space consumed as 0.
class WfsSummary : public WfsQuotaUsage {
public:
    std::atomic<int64_t> length{0};
    std::atomic<int64_t> fileCount{0};
    std::atomic<int64_t> directoryCount{0};
    std::atomic<int64_t> snapshotLength{0};
    std::atomic<int64_t> snapshotFileCount{0};
    std::atomic<int64_t> snapshotDirectoryCount{0};
    std::atomic<int64_t> snapshotSpaceConsumed{0};
};
