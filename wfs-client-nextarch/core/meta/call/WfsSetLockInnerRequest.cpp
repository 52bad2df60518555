/*
 * Binds the generic lock-range request to the setLock RPC type.
 */
#include "wfs-client-nextarch/core/meta/call/WfsSetLockInnerRequest.h"

#include "wfs-common-nextarch/ccapi/WfsConstant.h"

WfsSetLockInnerRequest::WfsSetLockInnerRequest() : WfsLockRangeRequest(WfsConstant::REQUEST_TYPE_SET_LOCK) {}
