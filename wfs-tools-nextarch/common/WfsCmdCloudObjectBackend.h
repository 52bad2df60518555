#pragma once

#include <memory>
#include <string>

#include "wfs-tools-nextarch/common/WfsCmdObjectBackend.h"

class WfsCloudBackendService;

// The block resolver's object store served by a file-system store's own block store: URLs
// from the backend service, statuses and listings from its object-store adapter.
class WfsCmdCloudObjectBackend : public WfsCmdObjectBackend {
public:
    explicit WfsCmdCloudObjectBackend(std::shared_ptr<WfsCloudBackendService> service);

    std::shared_ptr<std::string> getKvyFullPath(const std::string& key, bool withEndpoint) override;
    std::shared_ptr<WfsStatus> getStatus(const std::shared_ptr<GetStatusRequest>& request) override;
    std::shared_ptr<WfsStatus> list(const std::shared_ptr<ListRequest>& request) override;

private:
    std::shared_ptr<WfsCloudBackendService> service;
};
