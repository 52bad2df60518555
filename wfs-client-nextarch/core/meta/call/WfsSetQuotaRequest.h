#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of the administrative RPC setQuota ("dfsadmin"): the path, the namespace quota, the
// storage-space quota and the storage type (each -1 unless set).
class WfsSetQuotaRequest : public WfsHttpRequest {
public:
    WfsSetQuotaRequest();

    void prepareRequest();
    int64_t getNameSpace() const { return nameSpace; }
    void setNameSpace(int64_t v) { nameSpace = v; }
    int64_t getStorageSpace() const { return storageSpace; }
    void setStorageSpace(int64_t v) { storageSpace = v; }
    int32_t getStorageType() const { return storageType; }
    void setStorageType(int32_t v) { storageType = v; }

private:
    StringPtr pathName;
    StringPtr nameSpaceName;
    StringPtr storageSpaceName;
    StringPtr storageTypeName;
    int64_t nameSpace = -1;
    int64_t storageSpace = -1;
    int32_t storageType = -1;
};
