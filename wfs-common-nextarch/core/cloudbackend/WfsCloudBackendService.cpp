#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"

std::shared_ptr<WfsStatus> WfsCloudBackendService::init() {
    if (!conf_.backendUri || conf_.backendUri->empty()) {
        return WfsStatus::InvalidArgument("backend uri is empty");
    }
    if (!conf_.objectStoreConfig) {
        return WfsStatus::InvalidArgument("object store config is null");
    }
    return WfsStatus::OK();
}
