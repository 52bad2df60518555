#pragma once

#include <memory>

#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"

struct WdoFileStatus;

// The answer of getMigFileInfo: the path's migration-info record, read into the response's
// own record (a zero-filled one until then). After a failure the record is partly filled
// and must not be used.
class WfsGetMigFileInfoResponse : public WfsHttpResponse {
public:
    WfsGetMigFileInfoResponse();

    std::shared_ptr<WfsStatus> parseXml() override;
    const std::shared_ptr<WdoFileStatus>& getFileStatus() const { return fileStatus; }
    void setFileStatus(const std::shared_ptr<WdoFileStatus>& status) { fileStatus = status; }

private:
    std::shared_ptr<WdoFileStatus> fileStatus;
};
