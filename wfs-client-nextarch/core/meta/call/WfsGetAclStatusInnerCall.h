/*
 * Fetches the ACL status of one path through the shared inner-call template.
 */
#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/meta/call/WfsGetAclStatusInnerRequest.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallOf.h"
#include "wfs-client-nextarch/core/meta/response/WfsGetAclStatusInnerResponse.h"

// The ACL status of a path (getAclStatus).
class WfsGetAclStatusInnerCall : public WfsInnerCallOf<WfsGetAclStatusInnerRequest, WfsGetAclStatusInnerResponse> {
public:
    using WfsInnerCallOf::WfsInnerCallOf;

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    // The path must be set before this; the template runs the request with log lines made from the
    // given words, and getResult then reads the response.
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) { runPath(ctx, linesOf("getAclStatus path ")); }
    std::shared_ptr<WdoAclStatus> getResult() const { return response->getResult(); }
};
