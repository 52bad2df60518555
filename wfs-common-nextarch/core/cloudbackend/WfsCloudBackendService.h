#pragma once

#include <memory>

#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBackendConf.h"

// The block store of a file-system store: maps blocks to objects under the backend URI of
// an object store. Built once by the store context and then shared, read-only.
class WfsCloudBackendService {
public:
    explicit WfsCloudBackendService(WfsBackendConf conf) : conf_(std::move(conf)) {}
    virtual ~WfsCloudBackendService() = default;

    // Checks the record: a backend URI and an object-store configuration are needed.
    virtual std::shared_ptr<WfsStatus> init();

    const WfsBackendConf& getConf() const { return conf_; }

private:
    WfsBackendConf conf_;
};
