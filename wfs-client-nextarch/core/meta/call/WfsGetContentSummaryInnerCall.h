#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/meta/call/WfsGetContentSummaryInnerRequest.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallOf.h"
#include "wfs-client-nextarch/core/meta/response/WfsGetContentSummaryInnerResponse.h"

class WfsSummary;

// The content summary of a path, from the service (server mode, getContentSummary) or
// counted by the client: a parallel walk of the tree with paged listings. In server mode an
// answer of one directory, no file and no byte is not trusted: the client counts the tree
// and its counts (length, files, directories) replace the answer's, while the quotas, the
// space consumed and the snapshot figures stay the service's. A count by the client alone
// answers quota and space quota -1, space consumed and snapshot figures 0.
class WfsGetContentSummaryInnerCall
    : public WfsInnerCallOf<WfsGetContentSummaryInnerRequest, WfsGetContentSummaryInnerResponse> {
public:
    using WfsInnerCallOf::WfsInnerCallOf;

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void setServerMode(bool on) { serverMode = on; }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    // A new record of the response's figures.
    std::shared_ptr<WfsSummary> getSummary() const;

    void getContentSummary(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    // countsOnly: write only length, file and directory counts into the response.
    void getContentSummaryWithTbb(std::shared_ptr<WfsStoreHandleCtx>& ctx, bool countsOnly = false);

private:
    bool serverMode = false;
};
