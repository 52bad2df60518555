#pragma once

#include <cstdint>

// The totals below a path.
struct WdoContentSummary {
    int64_t length = 0;
    int64_t fileCount = 0;
    int64_t directoryCount = 0;
    int64_t quota = -1;
    int64_t spaceConsumed = 0;
    int64_t spaceQuota = -1;
};
