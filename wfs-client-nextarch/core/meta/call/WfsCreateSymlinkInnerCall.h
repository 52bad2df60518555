#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/meta/call/WfsCreateSymlinkInnerRequest.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallOf.h"
#include "wfs-client-nextarch/core/meta/response/WfsCreateSymlinkInnerResponse.h"

// Creates a symbolic link at link pointing to target (createSymlink). Both paths are
// checked, target first, and sent in their standard form; a missing, empty or invalid one
// stops the call before anything is sent.
class WfsCreateSymlinkInnerCall : public WfsInnerCallOf<WfsCreateSymlinkInnerRequest, WfsCreateSymlinkInnerResponse> {
public:
    using WfsInnerCallOf::WfsInnerCallOf;

    void setTarget(const std::shared_ptr<std::string>& target) { request->setTarget(target); }
    void setLink(const std::shared_ptr<std::string>& link) { request->setLink(link); }
    // The permission as signed decimal text (0755 is sent as 493).
    void setPermission(int permission) {
        request->setPermission(std::make_shared<std::string>(std::to_string(permission)));
    }
    void setCreateParent(bool createParent) { request->setCreateParent(createParent); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
};
