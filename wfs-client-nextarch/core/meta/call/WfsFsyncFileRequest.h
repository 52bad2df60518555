#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of fsyncFile: the path, the file id, the writer's client name and the byte count of
// the file's last block (-1 when never set).
class WfsFsyncFileRequest : public WfsHttpRequest {
public:
    WfsFsyncFileRequest();

    void prepareRequest();
    int64_t getFileId() const { return fileId; }
    void setFileId(int64_t v) { fileId = v; }
    int64_t getLastBlockLength() const { return lastBlockLength; }
    void setLastBlockLength(int64_t v) { lastBlockLength = v; }

private:
    StringPtr pathName;
    StringPtr fileIdName;
    StringPtr lastBlockLengthName;
    StringPtr clientNameName;
    int64_t fileId = 0;
    int64_t lastBlockLength = -1;
};
