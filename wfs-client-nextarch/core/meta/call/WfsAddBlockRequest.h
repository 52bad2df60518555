#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

class WfsExtendedBlock;

// The request of addBlock: the path, the writer's client name, the block written before (absent
// for the first block), the file id and where the new block's data lives (CLOUD unless set).
class WfsAddBlockRequest : public WfsHttpRequest {
public:
    WfsAddBlockRequest();

    // Shown in the log lines only, never sent.
    const StringPtr& getBlock() const { return block; }
    void setBlock(StringPtr v) { block = std::move(v); }

private:
    StringPtr block = std::make_shared<std::string>();

    WFS_REQUEST_PATH("path");
    WFS_REQUEST_CLIENT_NAME();
    WFS_REQUEST_PARAMETER(std::shared_ptr<WfsExtendedBlock>, getPrevious, setPrevious, "previous");
    WFS_REQUEST_PARAMETER(int64_t, getFileId, setFileId, "fileId", 0);
    // CLOUD, where the output stream writes its blocks.
    WFS_REQUEST_PARAMETER(int32_t, getBackendType, setBackendType, "backendType", 1);
};
