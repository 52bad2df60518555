#pragma once

#include <memory>

#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"

class WfsFileStatus;

// The answer of an RPC that describes one entry: its "status" element, read into the
// response's own record. A new response holds a default record, never a missing one.
class WfsFileStatusResponse : public WfsHttpResponse {
public:
    WfsFileStatusResponse();

    std::shared_ptr<WfsStatus> parseXml() override;

    const std::shared_ptr<WfsFileStatus>& getFileStatus() const { return fileStatus; }
    void setFileStatus(std::shared_ptr<WfsFileStatus> status) { fileStatus = std::move(status); }

private:
    std::shared_ptr<WfsFileStatus> fileStatus;
};
