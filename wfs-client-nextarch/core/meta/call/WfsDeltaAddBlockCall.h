#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsDeltaAddBlockRequest.h"
#include "wfs-client-nextarch/core/meta/call/WfsDeltaBlocksCall.h"
#include "wfs-client-nextarch/core/meta/response/WfsDeltaAddBlockResponse.h"

// Hands the service the delta blocks written since the last call (deltaAddBlock).
class WfsDeltaAddBlockCall : public WfsDeltaBlocksCall<WfsDeltaAddBlockRequest, WfsDeltaAddBlockResponse> {
public:
    using WfsDeltaBlocksCall::WfsDeltaBlocksCall;
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) { run(ctx, "deltaAddBlocks"); }
};
