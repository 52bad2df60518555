#include "wirax-cloud/core/object/call/WdcListObjectsInnerCall.h"

#include "coroutine/coro_io/sync_call.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcListingMetrics.h"
#include "wirax-cloud/core/object/request/WdcKvyListObjectsRequest.h"
#include "wirax-cloud/core/object/request/WdcS3ListObjectsRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyListObjectsResponse.h"
#include "wirax-cloud/core/object/response/WdcS3ListObjectsResponse.h"
#include "wirax-store/core/WdoStatus.h"

WdcListObjectsInnerCall::WdcListObjectsInnerCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)) {
    if (options->getObjectType() == WDC_OBJECT_TYPE_S3) {
        request = std::make_shared<WdcS3ListObjectsRequest>();
        response = std::make_shared<WdcS3ListObjectsResponse>();
    } else {
        request = std::make_shared<WdcKvyListObjectsRequest>();
        response = std::make_shared<WdcKvyListObjectsResponse>();
    }
    request->setOperation(WDC_OP_LIST_OBJECTS);
    initRequestWithOptions(request);
}

WdcListObjectsInnerCall::~WdcListObjectsInnerCall() {
    response.reset();
    request.reset();
}

void WdcListObjectsInnerCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }
void WdcListObjectsInnerCall::setPrefix(StringPtr prefix) { request->setPrefix(std::move(prefix)); }
void WdcListObjectsInnerCall::setDelimter(StringPtr delimiter) { request->setDelimter(std::move(delimiter)); }
void WdcListObjectsInnerCall::setMarker(StringPtr marker) { request->setMarker(std::move(marker)); }
void WdcListObjectsInnerCall::setMaxKeys(int32_t maxKeys) { request->setMaxKeys(maxKeys); }
void WdcListObjectsInnerCall::setEncodingType(StringPtr type) {
    if (type && !type->empty()) request->setEncodingType(std::move(type));
}
void WdcListObjectsInnerCall::setVersions() {
    versions = true;
    request->setVersions();
}
void WdcListObjectsInnerCall::resetResponse() { response = std::make_shared<WdcListObjectsInnerResponse>(); }

void WdcListObjectsInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) { coro_io::sync_call(lazyExecute(ctx)); }

fluxcoro::coro::Lazy<void> WdcListObjectsInnerCall::lazyExecute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    const auto bucket = request->getBucket();
    const auto prefix = request->getPrefix();
    const auto delimiter = request->getDelimiter();
    const auto marker = request->getMarker();
    const int32_t maxKeys = request->getMaxKeys();
    const Exchange exchange{
        .what =
            [&] {
                return "ListObjects from bucket " + shown(bucket) + " prefix " + shown(prefix) + " delimiter " +
                       shown(delimiter) + " maxListLen " + std::to_string(maxKeys) + " priorKey " + shown(marker);
            },
        .result =
            [&] {
                return " resultSize " + std::to_string(response->getObjectList()->size()) + " nextMarker " +
                       (response->isTruncated() ? shown(response->getNextMarker()) : std::string(" NoTruncated "));
            },
        .prepare = preparing(request),
    };
    CommonTimer timer;
    if (!co_await lazyRunExchange(ctx, request, response, exchange, timer)) co_return;
    const std::string& body = *response->getBody();
    const bool parsed = versions ? response->parseVersionsXml(body) : response->parseXml(body);
    if (parsed && !response->resolveNextMarker()) {
        response->failStatus(
            WdoCode::IOError,
            "ListObjects answered a truncated page that names no next marker; the listing cannot go on");
    }
    // The record replaces its status object when the body cannot be read: the context takes
    // the current one.
    adoptStatus(ctx, response);
    if (!finishExchange(response, exchange, timer)) co_return;
    WdcListingMetrics::record(kListObjectsMetrics, bucket, timer);
}
