/*
 * Maps a storage class to a policy id and runs the archive call with it. setStorageClass()
 * remembers a class that has no policy, and the check hook in execute() turns that memory into an
 * InvalidArgument status.
 */
#include "wfs-client-nextarch/core/meta/call/WfsArchiveInnerCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"

int8_t WfsArchiveInnerCall::convertStorageClass(int8_t storageClass) const {
    return storageClass >= 1 && storageClass <= 5 ? static_cast<int8_t>(storageClass + 64) : 0;
}

void WfsArchiveInnerCall::setStorageClass(int8_t storageClass) {
    const int8_t policy = convertStorageClass(storageClass);
    // A later valid class clears an earlier refusal: 9 gives policy 0 and is kept, then 3 gives 67
    // and resets it.
    unknownClass = policy == 0 ? std::optional<int32_t>(storageClass) : std::nullopt;
    request->setStoragePolicy(policy);
}

void WfsArchiveInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    auto lines = linesOf("archive path ", ", with storagePolicy: " + std::to_string(request->getStoragePolicy()));
    lines.check = [&](WfsInnerCallFrame::Lines&) {
        if (unknownClass) {
            ctx->setWfsStatus(std::make_shared<WfsStatus>(
                WfsCode::InvalidArgument, "Invalid storage class " + std::to_string(*unknownClass), ""));
            return false;
        }
        return true;
    };
    runPath(ctx, lines);
}
