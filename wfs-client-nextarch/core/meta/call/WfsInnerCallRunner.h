#pragma once

#include <memory>

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"
#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"
#include "wirax-store/core/http/WdoHttpClient.h"
#include "wirax-store/core/http/WdoHttpClientService.h"

// The send-and-read sequence the store front's own namespace calls share: nothing is sent
// for a handle that already failed; the call's time-out, its client, the send, then the
// answer read by the response; the handle ends with the response's status.
inline void wfsRunInnerCall(WfsHttpBaseCall& call, std::shared_ptr<WfsStoreHandleCtx>& handle,
                            const std::shared_ptr<WfsHttpRequest>& request,
                            const std::shared_ptr<WfsHttpResponse>& response) {
    if (!handle->isOk()) {
        return;
    }
    if (!call.getClientService()) {
        handle->setStatus(WfsStatus::Corruption("Failed to get WfsClientService, please check your configuration."));
        return;
    }
    call.resetRequestTimeout(handle, request->getRequestType());
    auto client = call.getClientService()->getHttpClient(handle, call.getCallOptions());
    if (!client || !handle->isOk()) {
        return;
    }
    client->sendRequest(request, response);
    handle->setStatus(response->getStatus());
    if (!handle->isOk()) {
        return;
    }
    response->parseResponse();
    handle->setStatus(response->getStatus());
}
