#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

// The request of the administrative RPC setQuota ("dfsadmin"): the path, the namespace quota, the
// storage-space quota and the storage type (each -1 unless set).
class WfsSetQuotaRequest : public WfsHttpRequest {
public:
    WfsSetQuotaRequest();

    WFS_REQUEST_PATH("path");
    WFS_REQUEST_PARAMETER(int64_t, getNameSpace, setNameSpace, "nameSpaceQuota", -1);
    WFS_REQUEST_PARAMETER(int64_t, getStorageSpace, setStorageSpace, "storageSpaceQuota", -1);
    WFS_REQUEST_PARAMETER(int32_t, getStorageType, setStorageType, "storageType", -1);
};
