#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsDeltaBlocksCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsDeltaCompleteFileRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsDeltaCompleteFileResponse.h"

// Hands the service the last delta blocks and completes the delta file (deltaCompleteFile);
// the answer says whether it was completed.
class WfsDeltaCompleteFileCall : public WfsDeltaBlocksCall<WfsDeltaCompleteFileRequest, WfsDeltaCompleteFileResponse> {
public:
    using WfsDeltaBlocksCall::WfsDeltaBlocksCall;
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) { run(ctx, "deltaCompleteFile"); }
};
