#pragma once

#include "wfs-client-nextarch/core/meta/response/WfsStoragePolicyIdResponse.h"

class WfsGetLocalStoragePolicyInnerResponse : public WfsStoragePolicyIdResponse {
public:
    int8_t getLocalStoragePolicy() const { return getStoragePolicy(); }
};
