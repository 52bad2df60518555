/*
 * Binds the shared path-status request to the getContentSummary type, with the default path
 * parameter name.
 */
#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsPathStatusRequest.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"

class WfsGetContentSummaryInnerRequest : public WfsPathStatusRequest {
public:
    WfsGetContentSummaryInnerRequest() : WfsPathStatusRequest(WfsConstant::REQUEST_TYPE_GET_CONTENT_SUMMARY) {}
};
