#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

class WfsExtendedBlock;

// The request of completeFile: the path, the writer's client name, the file id and the file's last
// block (absent when no block was written).
class WfsCompleteFileRequest : public WfsHttpRequest {
public:
    WfsCompleteFileRequest();

    void prepareRequest();
    int64_t getFileId() const { return fileId; }
    void setFileId(int64_t v) { fileId = v; }
    const std::shared_ptr<WfsExtendedBlock>& getBlock() const { return block; }
    void setBlock(std::shared_ptr<WfsExtendedBlock> v) { block = std::move(v); }

private:
    StringPtr pathName;
    StringPtr fileIdName;
    StringPtr blockName;
    StringPtr clientNameName;
    int64_t fileId = 0;
    std::shared_ptr<WfsExtendedBlock> block;
};
