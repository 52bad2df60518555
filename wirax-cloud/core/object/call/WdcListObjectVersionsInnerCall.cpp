#include "wirax-cloud/core/object/call/WdcListObjectVersionsInnerCall.h"

#include "coroutine/coro_io/sync_call.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"
#include "wirax-cloud/core/object/call/WdcListingMetrics.h"
#include "wirax-cloud/core/object/request/WdcKvyListObjectVersionsRequest.h"
#include "wirax-cloud/core/object/request/WdcS3ListObjectVersionsRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyListObjectVersionsResponse.h"
#include "wirax-cloud/core/object/response/WdcS3ListObjectVersionsResponse.h"

WdcListObjectVersionsInnerCall::WdcListObjectVersionsInnerCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)) {
    if (options->getObjectType() == WDC_OBJECT_TYPE_S3) {
        request = std::make_shared<WdcS3ListObjectVersionsRequest>("LIST");
        response = std::make_shared<WdcS3ListObjectVersionsResponse>();
    } else {
        request = std::make_shared<WdcKvyListObjectVersionsRequest>("LIST");
        response = std::make_shared<WdcKvyListObjectVersionsResponse>();
    }
    request->setOperation(WDC_OP_LIST_OBJECT_VERSIONS);
    initRequestWithOptions(request);
}

WdcListObjectVersionsInnerCall::~WdcListObjectVersionsInnerCall() {
    response.reset();
    request.reset();
}

void WdcListObjectVersionsInnerCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }
void WdcListObjectVersionsInnerCall::setPrefix(StringPtr prefix) { request->setPrefix(std::move(prefix)); }
void WdcListObjectVersionsInnerCall::setDelimiter(StringPtr delimiter) { request->setDelimiter(std::move(delimiter)); }
void WdcListObjectVersionsInnerCall::setKeyMarker(StringPtr marker) { request->setKeyMarker(std::move(marker)); }
void WdcListObjectVersionsInnerCall::setVersionIdMarker(StringPtr marker) {
    request->setVersionIdMarker(std::move(marker));
}
void WdcListObjectVersionsInnerCall::setMaxKeys(int32_t maxKeys) { request->setMaxKeys(maxKeys); }
void WdcListObjectVersionsInnerCall::setEncodingType(StringPtr type) {
    if (type && !type->empty()) request->setEncodingType(std::move(type));
}

void WdcListObjectVersionsInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    coro_io::sync_call(lazyExecute(ctx));
}

fluxcoro::coro::Lazy<void> WdcListObjectVersionsInnerCall::lazyExecute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    const auto bucket = request->getBucket();
    const auto prefix = request->getPrefix();
    const auto delimiter = request->getDelimiter();
    const auto keyMarker = request->getKeyMarker();
    const auto versionIdMarker = request->getVersionIdMarker();
    const int32_t maxKeys = request->getMaxKeys();
    const Exchange exchange{
        .what =
            [&] {
                return "listObjectVersions from bucket " + shown(bucket) + " prefix " + shown(prefix) + " delimiter " +
                       shown(delimiter) + " keyMarker " + shown(keyMarker) + " versionIdMarker " +
                       shown(versionIdMarker) + " maxListLen " + std::to_string(maxKeys);
            },
        .start =
            [&] {
                return "ListObjectVersions from bucket " + shown(bucket) + " prefix " + shown(prefix) + " delimiter " +
                       shown(delimiter) + " list len " + std::to_string(maxKeys);
            },
        .result = [&] { return " resultSize " + std::to_string(response->getObjectList()->size()); },
        .prepare =
            [&] {
                request->prepareRequest();
                request->setVersions();
                return true;
            },
        .compactRequestId = true,
    };
    CommonTimer timer;
    if (!co_await lazyRunExchange(ctx, request, response, exchange, timer)) co_return;
    response->parseXml(*response->getBody());
    if (!finishExchange(response, exchange, timer)) co_return;
    WdcListingMetrics::record(kListObjectsVersionsMetrics, bucket, timer);
}
