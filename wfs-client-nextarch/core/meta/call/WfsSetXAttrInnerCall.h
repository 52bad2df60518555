#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetXAttrInnerRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsSetXAttrInnerResponse.h"

class WfsStoreHandleCtx;

// Sets one extended attribute of a path (setXAttr).
class WfsSetXAttrInnerCall : public WfsHttpBaseCall {
public:
    explicit WfsSetXAttrInnerCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void setFlag(int32_t v) { request->setFlag(v); }
    void setXAttr(std::shared_ptr<WdoXAttr> v) { request->setXAttr(std::move(v)); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsSetXAttrInnerRequest>& getRequest() const { return request; }
    const std::shared_ptr<WfsSetXAttrInnerResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WfsSetXAttrInnerRequest> request;
    std::shared_ptr<WfsSetXAttrInnerResponse> response;
};
