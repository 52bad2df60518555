#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

class WfsExtendedBlock;

// The request of completeFile: the path, the writer's client name, the file id and the file's last
// block (absent when no block was written).
class WfsCompleteFileRequest : public WfsHttpRequest {
public:
    WfsCompleteFileRequest();

    WFS_REQUEST_PATH("path");
    WFS_REQUEST_CLIENT_NAME();
    WFS_REQUEST_PARAMETER(int64_t, getFileId, setFileId, "fileId", 0);
    WFS_REQUEST_PARAMETER(std::shared_ptr<WfsExtendedBlock>, getBlock, setBlock, "lastBlock");
};
