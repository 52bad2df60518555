#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeGetStatusRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeListRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyFileStatus.h"

// What the block resolver asks of the block store: the object URL of a block key, the
// status of one object location and pages of a directory-like location. The block store's
// object-store adapter answers it; tests answer it with a double.
class WfsCmdObjectBackend {
public:
    // The block store adapter's own request records, so the adapter answers this interface
    // without copying requests.
    using GetStatusRequest = WfsBeGetStatusRequest;
    using ListRequest = WfsBeListRequest;

    virtual ~WfsCmdObjectBackend() = default;
    // "kvy://", the bucket, "/", the data directory and the key (the endpoint only on request).
    virtual std::shared_ptr<std::string> getKvyFullPath(const std::string& key, bool withEndpoint) = 0;
    virtual std::shared_ptr<WfsStatus> getStatus(const std::shared_ptr<GetStatusRequest>& request) = 0;
    virtual std::shared_ptr<WfsStatus> list(const std::shared_ptr<ListRequest>& request) = 0;
};
