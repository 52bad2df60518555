#include "wirax-cloud/core/object/call/WdcListObjectsV2InnerCall.h"

#include <functional>
#include <string>

#include "coroutine/coro_io/sync_call.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcListingMetrics.h"
#include "wirax-cloud/core/object/request/WdcKvyListObjectsV2Request.h"
#include "wirax-cloud/core/object/request/WdcS3ListObjectsV2Request.h"
#include "wirax-cloud/core/object/response/WdcKvyListObjectsV2Response.h"
#include "wirax-cloud/core/object/response/WdcS3ListObjectsV2Response.h"

WdcListObjectsV2InnerCall::WdcListObjectsV2InnerCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)) {
    if (options->getObjectType() == WDC_OBJECT_TYPE_S3) {
        request = std::make_shared<WdcS3ListObjectsV2Request>("LIST");
        response = std::make_shared<WdcS3ListObjectsV2Response>();
    } else {
        request = std::make_shared<WdcKvyListObjectsV2Request>("LIST");
        response = std::make_shared<WdcKvyListObjectsV2Response>();
    }
    request->setOperation(WDC_OP_LIST_OBJECTS_V2);
    initRequestWithOptions(request);
}

WdcListObjectsV2InnerCall::~WdcListObjectsV2InnerCall() {
    response.reset();
    request.reset();
}

void WdcListObjectsV2InnerCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }
void WdcListObjectsV2InnerCall::setPrefix(StringPtr prefix) { request->setPrefix(std::move(prefix)); }
void WdcListObjectsV2InnerCall::setDelimiter(StringPtr delimiter) { request->setDelimiter(std::move(delimiter)); }
void WdcListObjectsV2InnerCall::setStartAfter(StringPtr startAfter) { request->setStartAfter(std::move(startAfter)); }
void WdcListObjectsV2InnerCall::setContinuationToken(StringPtr token) {
    request->setContinuationToken(std::move(token));
}
void WdcListObjectsV2InnerCall::setMaxKeys(int32_t maxKeys) { request->setMaxKeys(maxKeys); }
void WdcListObjectsV2InnerCall::setFetchOwner(bool fetchOwner) { request->setFetchOwner(fetchOwner); }
void WdcListObjectsV2InnerCall::setEncodingType(StringPtr type) {
    if (type && !type->empty()) request->setEncodingType(std::move(type));
}

void WdcListObjectsV2InnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    coro_io::sync_call(lazyExecute(ctx));
}

fluxcoro::coro::Lazy<void> WdcListObjectsV2InnerCall::lazyExecute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    const auto bucket = request->getBucket();
    const auto prefix = request->getPrefix();
    const auto delimiter = request->getDelimiter();
    const int32_t maxKeys = request->getMaxKeys();
    // A named function, not a lambda object: the coroutine frame keeps it across the send.
    const std::function<std::string()> arguments = [&] {
        return shown(bucket) + " prefix " + shown(prefix) + " delimiter " + shown(delimiter) + " maxListLen " +
               std::to_string(maxKeys);
    };
    const Exchange exchange{
        .what = [&] { return "listObjectV2 from bucket " + arguments(); },
        .start = [&] { return "ListObjectsV2 from bucket " + arguments(); },
        .result = [&] { return " resultSize " + std::to_string(response->getObjectList()->size()); },
        .prepare = preparing(request),
    };
    CommonTimer timer;
    if (!co_await lazyRunExchange(ctx, request, response, exchange, timer)) co_return;
    response->parseXml(*response->getBody());
    if (!finishExchange(response, exchange, timer)) co_return;
    WdcListingMetrics::record(kListObjectsV2Metrics, bucket, timer);
}
