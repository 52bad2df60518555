#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

class WfsDeltaBlockInfo;

// The request of the two delta-file RPCs: "path" (percent-encoded), "clientName" (left out
// when empty), "deltaGeneration", "fileId" and "deltaBlocks" (one "deltaBlock" per block;
// an empty element for an empty list, nothing when no list was set). The list is the
// caller's, not a copy.
class WfsDeltaBlocksRequest : public WfsHttpRequest {
public:
    using BlockList = std::vector<std::shared_ptr<WfsDeltaBlockInfo>>;

    explicit WfsDeltaBlocksRequest(const char* type);

    // The one-line texts of the blocks, one after the other (log lines only).
    std::string blocksText() const;

    WFS_REQUEST_PATH("path");
    WFS_REQUEST_CLIENT_NAME();
    WFS_REQUEST_PARAMETER(int64_t, getDeltaGeneration, setDeltaGeneration, "deltaGeneration", 0);
    WFS_REQUEST_PARAMETER(int64_t, getFileId, setFileId, "fileId", 0);
    WFS_REQUEST_PARAMETER(std::shared_ptr<BlockList>, getBlocks, setBlocks, "deltaBlocks");
};
