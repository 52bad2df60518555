/*
 * Fixes the request type for checkStoragePolicy and leaves the other constructor arguments at the
 * base's defaults.
 */
#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsPathStatusRequest.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"

class WfsCheckStoragePolicyInnerRequest : public WfsPathStatusRequest {
public:
    WfsCheckStoragePolicyInnerRequest() : WfsPathStatusRequest(WfsConstant::REQUEST_TYPE_CHECK_STORAGE_POLICY) {}
};
