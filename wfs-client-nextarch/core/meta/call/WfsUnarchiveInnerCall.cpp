#include "wfs-client-nextarch/core/meta/call/WfsUnarchiveInnerCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsUnarchiveInnerCall::WfsUnarchiveInnerCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsUnarchiveInnerRequest>()),
      response(std::make_shared<WfsUnarchiveInnerResponse>()) {
    initRequestWithOptions(request);
}

int8_t WfsUnarchiveInnerCall::convertStorageClass(int8_t storageClass) const {
    return storageClass >= 1 && storageClass <= 5 ? static_cast<int8_t>(storageClass + 64) : 0;
}

void WfsUnarchiveInnerCall::setStorageClass(int8_t storageClass) {
    const int8_t policy = convertStorageClass(storageClass);
    unknownClass = policy == 0 ? std::optional<int32_t>(storageClass) : std::nullopt;
    request->setStoragePolicy(policy);
}

void WfsUnarchiveInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "unarchive path ";
    lines.success = "Successfully unarchive path ";
    lines.failure = "Failed to unarchive path ";
    lines.suffix = ", with storagePolicy: " + std::to_string(request->getStoragePolicy());
    lines.check = [&](WfsInnerCallFrame::Lines&) {
        if (unknownClass) {
            ctx->setWfsStatus(std::make_shared<WfsStatus>(
                WfsCode::InvalidArgument, "Invalid storage class " + std::to_string(*unknownClass), ""));
            return false;
        }
        return true;
    };
    auto path = request->getPath();
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        request->setPath(path);
        request->prepareRequest();
    });
}
