#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsCreateMigFileInfoRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsCreateMigFileInfoResponse.h"

class WfsStoreHandleCtx;

// Writes the migration-info record of a path (createMigFileInfo). The record is sent whole;
// a missing record, or one without a permission, is refused (30004) before anything is
// sent. The caller must not change the record while execute runs.
class WfsCreateMigFileInfoCall : public WfsHttpBaseCall {
public:
    explicit WfsCreateMigFileInfoCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void setFileStatus(std::shared_ptr<WdoFileStatus> status) { request->setFileStatus(std::move(status)); }
    void setAclSpec(std::shared_ptr<WfsCreateMigFileInfoRequest::AclList> spec) {
        request->setAclSpec(std::move(spec));
    }
    void setXAttrs(std::shared_ptr<WfsCreateMigFileInfoRequest::XAttrList> attrs) {
        request->setXAttrs(std::move(attrs));
    }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    bool getResult() const { return response->getResult(); }
    const std::shared_ptr<WfsCreateMigFileInfoResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WfsCreateMigFileInfoRequest> request;
    std::shared_ptr<WfsCreateMigFileInfoResponse> response;
};
