/*
 * Declares the call object for setPermission. The mode is converted to text as soon as it is set
 * and waits in the request with the path until execute sends both. The response then holds the
 * outcome, which getResult passes on.
 */
#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetPermissionInnerRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsSetPermissionInnerResponse.h"
#include "wirax-store/core/WdoStrUtil.h"

class WfsStoreHandleCtx;

// Changes the permission bits of a path (setPermission).
class WfsSetPermissionInnerCall : public WfsHttpBaseCall {
public:
    explicit WfsSetPermissionInnerCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    // The mode as the decimal text of its value (0755 travels as 493).
    void setPermission(int mode) { request->setPermission(WdoStrUtil::toPtr(static_cast<int32_t>(mode))); }
    // Sends whatever the setters have stored so far; a setter called afterwards has no effect on
    // the body already built.
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsSetPermissionInnerRequest>& getRequest() const { return request; }
    const std::shared_ptr<WfsSetPermissionInnerResponse>& getResponse() const { return response; }
    // Meaningful only after execute, since the response exists from construction on.
    bool getResult() const { return response->getResult(); }

private:
    std::shared_ptr<WfsSetPermissionInnerRequest> request;
    std::shared_ptr<WfsSetPermissionInnerResponse> response;
};
