#include "wirax-cloud/core/object/call/WdcDeleteMultipleObjectsInnerCall.h"

#include <unordered_map>

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/object/request/WdcKvyDeleteMultipleObjectsRequest.h"
#include "wirax-cloud/core/object/request/WdcS3DeleteObjectsRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyDeleteMultipleObjectsResponse.h"
#include "wirax-cloud/core/object/response/WdcS3DeleteObjectsResponse.h"
#include "wirax-store/core/WdoObjectDeleteResult.h"
#include "wirax-store/core/WdoObjectSummary.h"

namespace {
// At most this many keys are named in the failure text; the list itself holds them all.
constexpr size_t kNamedKeys = 10;
}  // namespace

WdcDeleteMultipleObjectsInnerCall::WdcDeleteMultipleObjectsInnerCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)), failedObjects(std::make_shared<SummaryList>()) {
    if (options->getObjectType() == WDC_OBJECT_TYPE_S3) {
        request = std::make_shared<WdcS3DeleteObjectsRequest>("DELETE_OBJS");
        response = std::make_shared<WdcS3DeleteObjectsResponse>();
    } else {
        request = std::make_shared<WdcKvyDeleteMultipleObjectsRequest>("DELETE_OBJS");
        response = std::make_shared<WdcKvyDeleteMultipleObjectsResponse>();
    }
    request->setOperation(WDC_OP_DELETE_MULTIPLE_OBJECTS);
    initRequestWithOptions(request);
}

WdcDeleteMultipleObjectsInnerCall::~WdcDeleteMultipleObjectsInnerCall() {
    response.reset();
    request.reset();
}

void WdcDeleteMultipleObjectsInnerCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }
void WdcDeleteMultipleObjectsInnerCall::setObjects(std::shared_ptr<SummaryList> objects) {
    request->setObjects(std::move(objects));
}
void WdcDeleteMultipleObjectsInnerCall::setDeleteVersions(bool v) { request->setDeleteVersions(v); }
void WdcDeleteMultipleObjectsInnerCall::setQuiet(bool v) { request->setQuiet(v); }
void WdcDeleteMultipleObjectsInnerCall::setEncodingType(StringPtr encodingType) {
    if (encodingType && !encodingType->empty()) request->setEncodingType(std::move(encodingType));
}

void WdcDeleteMultipleObjectsInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    const auto bucket = request->getBucket();
    const auto& objects = request->getDeleteObjects();
    if (!objects || objects->empty()) {
        // Nothing to send; the client is still asked for, so a store without one fails alike.
        if (!acquireClient(ctx)) return;
        if (wcomlog::verbosity() > 1) {
            LOG(INFO) << "DeleteMultipleObjects from bucket " << shown(bucket) << " with objects empty";
        }
        return;
    }
    const Exchange exchange{
        .what = [&] { return "DeleteMultipleObjects from bucket " + shown(bucket); },
        .start =
            [&] {
                return "DeleteMultipleObjects from bucket " + shown(bucket) + " with objects num is " +
                       std::to_string(objects->size());
            },
        .prepare =
            [&] {
                request->prepareRequest(ctx);
                return ctx->isOk();
            },
        .blankServerTime = true,
    };
    CommonTimer timer;
    if (!runExchange(ctx, request, response, exchange, timer)) return;
    if (!response->parseXml(*response->getBody(), request->isUrlEncoded())) return;
    failedObjects = WdcUtils::getFailedDeleteResult(objects, response->getDeleteResults(), response->getDeleteErrors(),
                                                    request->isQuiet());
    logSuccess(response, exchange, timer);
    if (failedObjects->empty()) return;
    // Objects the store kept are a failure of the request, not a detail of its answer: the
    // status the context took fails.
    const auto status = ctx->getStatus();
    std::unordered_map<std::string, std::shared_ptr<WdoObjectDeleteResult>> errorOf;
    for (const auto& error : *response->getDeleteErrors()) {
        if (error && error->key) errorOf.emplace(*error->key, error);
    }
    std::string message = "DeleteMultipleObjects left " + std::to_string(failedObjects->size()) + " of " +
                          std::to_string(objects->size()) + " objects in bucket " + shown(bucket) + " in place:";
    for (size_t i = 0; i < failedObjects->size() && i < kNamedKeys; ++i) {
        const auto key = (*failedObjects)[i]->getKey();
        message += " " + shown(key);
        auto found = key ? errorOf.find(*key) : errorOf.end();
        message += found != errorOf.end()
                       ? " (" + shown(found->second->errorCode) + ": " + shown(found->second->errorMessage) + ")"
                       : " (not deleted)";
        message += ";";
    }
    if (failedObjects->size() > kNamedKeys) message += " ...";
    status->code = 3005;
    status->message = std::make_shared<std::string>(std::move(message));
    LOG(WARNING) << requestIdPrefix(response) << *status->message;
}
