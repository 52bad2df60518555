#include "wfs-client-nextarch/core/meta/call/WfsFileStatusCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsPathStatusRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsFileStatusResponse.h"

WfsFileStatusCall::WfsFileStatusCall(std::shared_ptr<WfsHttpOptions> options,
                                     std::shared_ptr<WfsPathStatusRequest> request,
                                     std::shared_ptr<WfsFileStatusResponse> response)
    : WfsHttpBaseCall(std::move(options)), request(std::move(request)), response(std::move(response)) {
    initRequestWithOptions(this->request);
}

WfsFileStatusCall::~WfsFileStatusCall() = default;

void WfsFileStatusCall::setPath(const std::shared_ptr<std::string>& path) {
    callerPath = path;
    request->setPath(path);
}

void WfsFileStatusCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    const std::string& op = *request->getRequestType();
    WfsInnerCallFrame::Lines lines;
    lines.before = op + " path ";
    lines.success = "Successfully " + op + " path ";
    lines.failure = "Failed to " + op + " path ";
    lines.parseWarning = "execute failed to parse xml";
    auto path = request->getPath();
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        request->setPath(path);
        request->prepareRequest();
    });
}
