#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

class WfsDeltaBlockInfo;

// The request of the two delta-file RPCs: "path" (percent-encoded), "clientName" (left out
// when empty), "deltaGeneration", "fileId" and "deltaBlocks" (one "deltaBlock" per block;
// an empty element for an empty list, nothing when no list was set). The list is the
// caller's, not a copy.
class WfsDeltaBlocksRequest : public WfsHttpRequest {
public:
    using BlockList = std::vector<std::shared_ptr<WfsDeltaBlockInfo>>;

    explicit WfsDeltaBlocksRequest(const char* type);

    void prepareRequest();
    int64_t getFileId() const { return fileId; }
    void setFileId(int64_t v) { fileId = v; }
    int64_t getDeltaGeneration() const { return deltaGeneration; }
    void setDeltaGeneration(int64_t v) { deltaGeneration = v; }
    const std::shared_ptr<BlockList>& getBlocks() const { return blocks; }
    void setBlocks(std::shared_ptr<BlockList> v) { blocks = std::move(v); }
    // The one-line texts of the blocks, one after the other (log lines only).
    std::string blocksText() const;

private:
    StringPtr pathName;
    StringPtr clientNameName;
    StringPtr deltaGenerationName;
    StringPtr fileIdName;
    StringPtr deltaBlocksName;
    int64_t fileId = 0;
    int64_t deltaGeneration = 0;
    std::shared_ptr<BlockList> blocks;
};
