#include "wfs-tools-nextarch/common/WfsCmdCloudObjectBackend.h"

#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"

WfsCmdCloudObjectBackend::WfsCmdCloudObjectBackend(std::shared_ptr<WfsCloudBackendService> service)
    : service(std::move(service)) {}

std::shared_ptr<std::string> WfsCmdCloudObjectBackend::getKvyFullPath(const std::string& key, bool withEndpoint) {
    return service->getKvyFullPath(key, withEndpoint);
}

std::shared_ptr<WfsStatus> WfsCmdCloudObjectBackend::getStatus(const std::shared_ptr<GetStatusRequest>& request) {
    return service->getKvyBackend()->getStatus(request);
}

std::shared_ptr<WfsStatus> WfsCmdCloudObjectBackend::list(const std::shared_ptr<ListRequest>& request) {
    return service->getKvyBackend()->list(request);
}
