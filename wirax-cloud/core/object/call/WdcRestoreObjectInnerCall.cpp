/*
 * Asks the store to restore one archived object, in the dialect picked at construction. The
 * setters fill the request, lazyExecute copies its arguments for the log lines, runs the exchange
 * and parses the answer's headers, and execute blocks until that is done. The setters must come
 * before execution, as the request is prepared as a step of the exchange.
 */
#include "wirax-cloud/core/object/call/WdcRestoreObjectInnerCall.h"

#include "coroutine/coro_io/sync_call.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/request/WdcKvyRestoreObjectRequest.h"
#include "wirax-cloud/core/object/request/WdcS3RestoreObjectRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyRestoreObjectResponse.h"
#include "wirax-cloud/core/object/response/WdcS3RestoreObjectResponse.h"

WdcRestoreObjectInnerCall::WdcRestoreObjectInnerCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)) {
    if (options->getObjectType() == WDC_OBJECT_TYPE_S3) {
        request = std::make_shared<WdcS3RestoreObjectRequest>("POST");
        response = std::make_shared<WdcS3RestoreObjectResponse>();
    } else {
        request = std::make_shared<WdcKvyRestoreObjectRequest>("POST");
        response = std::make_shared<WdcKvyRestoreObjectResponse>();
    }
    request->setOperation(WDC_OP_RESTORE_OBJECT);
    initRequestWithOptions(request);
}

WdcRestoreObjectInnerCall::~WdcRestoreObjectInnerCall() {
    response.reset();
    request.reset();
}

void WdcRestoreObjectInnerCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }
void WdcRestoreObjectInnerCall::setObject(StringPtr object) { request->setObject(std::move(object)); }
void WdcRestoreObjectInnerCall::setDays(int days) { request->setDays(days); }
void WdcRestoreObjectInnerCall::setTier(StringPtr tier) { request->setTier(std::move(tier)); }

void WdcRestoreObjectInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    // Waiting here keeps the caller's ctx reference valid for the whole coroutine. Whoever awaits
    // lazyExecute directly has to see to that themselves.
    coro_io::sync_call(lazyExecute(ctx));
}

// The arguments of one restore. The line steps see them through one pointer, which their
// functions hold without an allocation. Declared in the class, not in the function: the
// coroutine's frame holds it, and the members of a frame want types with linkage.
struct WdcRestoreObjectInnerCall::Words {
    // Shared pointers, so copying them out of the request costs no string copy and keeps the texts
    // alive for the log lines.
    StringPtr object;
    StringPtr bucket;
    int days;
    StringPtr tier;
};

fluxcoro::coro::Lazy<void> WdcRestoreObjectInnerCall::lazyExecute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    // Filled by position: object comes before bucket and both have the same type, so a swap would
    // compile and only show in the logs.
    const Words words{request->getObject(), request->getBucket(), request->getDays(), request->getTier()};
    // No failed step is given here, so this call does not translate the store's code as the object
    // put does for a 404.
    const Exchange exchange{
        .what = [&words] { return "RestoreObject " + shown(words.bucket) + "#" + shown(words.object); },
        .start =
            [&words] {
                return "RestoreObject " + shown(words.bucket) + "#" + shown(words.object) + " with " +
                       std::to_string(words.days) + " days  and tier " + shown(words.tier);
            },
        // The success line sets the duration off with a comma.
        .result = [] { return std::string(","); },
        .prepare = preparing(request),
    };
    CommonTimer timer;
    // After a failure there is no result to parse, and the outcome is already in ctx.
    if (!co_await lazyRunExchange(ctx, request, response, exchange, timer)) co_return;
    response->parseXml(response->getHeaders());
    logSuccess(response, exchange, timer);
}
