#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyFileStatus.h"

class WdoOperationOptions;

// What the block resolver asks of the block store: the object URL of a block key, the
// status of one object location and pages of a directory-like location. The block store's
// object-store adapter answers it; tests answer it with a double.
class WfsCmdObjectBackend {
public:
    struct GetStatusRequest {
        std::shared_ptr<std::string> path;  // full object URL
        WfsKvyFileStatus* fileStatus = nullptr;  // caller-owned, filled on success
        bool lsExtended = false;
        std::shared_ptr<WdoOperationOptions> options;
    };
    struct ListRequest {
        std::shared_ptr<std::string> path;  // full URL of the directory
        bool recursive = false;
        bool detail = false;
        int32_t maxKeys = 1000;
        std::shared_ptr<std::string> marker;  // in: where the page starts; out: the next page's
        bool truncated = false;               // out
        bool iterative = false;
        std::shared_ptr<WdoOperationOptions> options;
        std::vector<std::shared_ptr<WfsKvyFileStatus>>* entries = nullptr;  // the page is appended
    };

    virtual ~WfsCmdObjectBackend() = default;
    // "kvy://", the bucket, "/", the data directory and the key (the endpoint only on request).
    virtual std::shared_ptr<std::string> getKvyFullPath(const std::string& key, bool withEndpoint) = 0;
    virtual std::shared_ptr<WfsStatus> getStatus(const std::shared_ptr<GetStatusRequest>& request) = 0;
    virtual std::shared_ptr<WfsStatus> list(const std::shared_ptr<ListRequest>& request) = 0;
};
