/*
 * Reads where a symbolic-link object points, as a coroutine with a blocking wrapper. The request's
 * preparation and the rewording of failures are handed to the base class as hooks, and a
 * successful answer is parsed from its headers. WdcKvyPutSymlinkCall also runs this call to find
 * out what its key holds, so the codes set here matter to it.
 */
#include "wirax-cloud/core/object/call/WdcKvyGetSymlinkCall.h"

#include "coroutine/coro_io/sync_call.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/request/WdcKvyGetSymlinkRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyGetSymlinkResponse.h"

WdcKvyGetSymlinkCall::WdcKvyGetSymlinkCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)),
      request(std::make_shared<WdcKvyGetSymlinkRequest>("GET")),
      response(std::make_shared<WdcKvyGetSymlinkResponse>()) {
    request->setOperation(WDC_OP_GET_SYMLINK);
    initRequestWithOptions(request);
}

WdcKvyGetSymlinkCall::~WdcKvyGetSymlinkCall() {
    response.reset();
    request.reset();
}

void WdcKvyGetSymlinkCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }
void WdcKvyGetSymlinkCall::setObject(StringPtr key) { request->setObject(std::move(key)); }
void WdcKvyGetSymlinkCall::setVersionId(StringPtr versionId) { request->setVersionId(std::move(versionId)); }

void WdcKvyGetSymlinkCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) { coro_io::sync_call(lazyExecute(ctx)); }

// The hooks capture locals by reference; these live in the coroutine's frame and so stay valid
// across the await. The caller's context pointer has to last as long.
fluxcoro::coro::Lazy<void> WdcKvyGetSymlinkCall::lazyExecute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    const auto object = shown(request->getObject());
    const auto bucket = shown(request->getBucket());
    const Exchange exchange{
        .what = [&] { return "KvyGetSymlink " + object + " to bucket " + bucket; },
        .prepare = preparing(request),
        .failed =
            [&] {
                auto status = response->getStatus();
                const std::string old = status->message ? *status->message : std::string();
                // The rewording works on the response's own status: 6404 becomes 3001, while 6400
                // keeps its code and gains only a prefix.
                if (status->code == 6404) {
                    status->code = 3001;
                    status->message =
                        std::make_shared<std::string>("NoSuchKey. The specified key does not exist." + old);
                } else if (status->code == 6400) {
                    status->message = std::make_shared<std::string>("Original ErrorCode is 400, Not Symlink." + old);
                }
            },
    };
    CommonTimer timer;
    if (!co_await lazyRunExchange(ctx, request, response, exchange, timer)) co_return;
    // The link's data comes from the headers, not from the body.
    response->parseXml(response->getHeaders());
    logSuccess(response, exchange, timer);
}
