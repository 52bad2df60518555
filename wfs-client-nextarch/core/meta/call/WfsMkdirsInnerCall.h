#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsMkdirsInnerRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsMkdirsInnerResponse.h"
#include "wirax-store/core/WdoStrUtil.h"

class WfsStoreHandleCtx;

// Creates a directory (mkdirs).
class WfsMkdirsInnerCall : public WfsHttpBaseCall {
public:
    explicit WfsMkdirsInnerCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    // The mode as the decimal text of its value (0755 travels as 493).
    void setPermission(int mode) { request->setPermission(WdoStrUtil::toPtr(static_cast<int32_t>(mode))); }
    void setCreateParent(bool v) { request->setCreateParent(v); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsMkdirsInnerRequest>& getRequest() const { return request; }
    const std::shared_ptr<WfsMkdirsInnerResponse>& getResponse() const { return response; }
    bool getResult() const { return response->getResult(); }

private:
    std::shared_ptr<WfsMkdirsInnerRequest> request;
    std::shared_ptr<WfsMkdirsInnerResponse> response;
};
