#pragma once

#include <memory>
#include <string>
#include <vector>

#include "wirax-store/core/WdoFileStatusWithCorruptCheck.h"

// One page of a directory with the block check of each entry, in page order.
class WdoGetListingCorruptFileBlocksResult {
public:
    std::shared_ptr<std::vector<std::shared_ptr<WdoFileStatusWithCorruptCheck>>> statuses;
    bool isTruncated = false;
    std::shared_ptr<std::string> nextMarker;
};
