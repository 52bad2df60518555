#include "wfs-client-nextarch/core/meta/call/WfsGetLockInnerRequest.h"

#include "wfs-common-nextarch/ccapi/WfsConstant.h"

WfsGetLockInnerRequest::WfsGetLockInnerRequest() : WfsLockRangeRequest(WfsConstant::REQUEST_TYPE_GET_LOCK) {}
