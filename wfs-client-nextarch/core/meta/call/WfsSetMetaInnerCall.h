#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetMetaInnerRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsSetMetaInnerResponse.h"

class WdoFileMetaInfo;
class WfsStoreHandleCtx;

// Applies a whole file meta info to one path, one RPC per step on the one handle, in this
// order: setAcl (when an ACL text is given), one setXAttr per attribute (flag 3),
// setOwner (when an owner or group is given), setPermission (when a permission is given) and
// setTimes (always). The first step that fails ends the call; its status stays on the handle
// with the step named in front of its message. Steps already applied stay applied.
class WfsSetMetaInnerCall : public WfsHttpBaseCall {
public:
    explicit WfsSetMetaInnerCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void setMetaInfo(std::shared_ptr<WdoFileMetaInfo> meta) { request->setMetaInfo(std::move(meta)); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsSetMetaInnerResponse>& getResponse() const { return response; }

private:
    // Names the failed step in the handle's status; false when the handle failed.
    bool stepDone(const std::shared_ptr<WfsStoreHandleCtx>& ctx, const std::string& step);

    std::shared_ptr<WfsSetMetaInnerRequest> request;
    std::shared_ptr<WfsSetMetaInnerResponse> response;
};
