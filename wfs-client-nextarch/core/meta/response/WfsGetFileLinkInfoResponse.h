#pragma once

#include <memory>

#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"

class WfsFileStatus;

// The answer of getFileLinkInfo: the file status of the path itself.
class WfsGetFileLinkInfoResponse : public WfsHttpResponse {
public:
    std::shared_ptr<WfsStatus> parseXml() override;
    const std::shared_ptr<WfsFileStatus>& getFileStatus() const { return fileStatus; }

private:
    std::shared_ptr<WfsFileStatus> fileStatus;
};
