#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

class WfsExtendedBlock;

// The request of addBlock: the path, the writer's client name, the block written before (absent
// for the first block), the file id and where the new block's data lives (CLOUD unless set).
class WfsAddBlockRequest : public WfsHttpRequest {
public:
    WfsAddBlockRequest();

    void prepareRequest();
    const std::shared_ptr<WfsExtendedBlock>& getPrevious() const { return previous; }
    void setPrevious(std::shared_ptr<WfsExtendedBlock> v) { previous = std::move(v); }
    int64_t getFileId() const { return fileId; }
    void setFileId(int64_t v) { fileId = v; }
    int32_t getBackendType() const { return backendType; }
    void setBackendType(int32_t v) { backendType = v; }
    // Shown in the log lines only, never sent.
    const StringPtr& getBlock() const { return block; }
    void setBlock(StringPtr v) { block = std::move(v); }

private:
    StringPtr pathName;
    StringPtr previousName;
    StringPtr fileIdName;
    StringPtr backendTypeName;
    StringPtr clientNameName;
    std::shared_ptr<WfsExtendedBlock> previous;
    int64_t fileId = 0;
    int32_t backendType = 1;  // CLOUD, where the output stream writes its blocks
    StringPtr block = std::make_shared<std::string>();
};
