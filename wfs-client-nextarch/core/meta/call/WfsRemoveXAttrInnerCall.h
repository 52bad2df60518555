#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsRemoveXAttrInnerRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsRemoveXAttrInnerResponse.h"

class WfsStoreHandleCtx;

// Removes one extended attribute of a path (removeXAttr).
class WfsRemoveXAttrInnerCall : public WfsHttpBaseCall {
public:
    explicit WfsRemoveXAttrInnerCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void setXAttr(std::shared_ptr<WdoXAttr> v) { request->setXAttr(std::move(v)); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsRemoveXAttrInnerRequest>& getRequest() const { return request; }
    const std::shared_ptr<WfsRemoveXAttrInnerResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WfsRemoveXAttrInnerRequest> request;
    std::shared_ptr<WfsRemoveXAttrInnerResponse> response;
};
