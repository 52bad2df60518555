/*
 * Sends one batch copy of key pairs within a bucket and turns a partly failed answer into a failed
 * status. The setters fill the request; execute runs the exchange through the base class, parses
 * the XML body and reads the list of failed pairs from it. Bucket and pairs have to be set before
 * execute, which reads both at its start for its log words.
 */
#include "wirax-cloud/core/object/call/WdcKvyBatchCopyCall.h"

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/request/WdcKvyBatchCopyRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyBatchCopyResponse.h"
#include "wirax-store/core/WdoBatchCopySummary.h"

WdcKvyBatchCopyCall::WdcKvyBatchCopyCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)),
      request(std::make_shared<WdcKvyBatchCopyRequest>()),
      response(std::make_shared<WdcKvyBatchCopyResponse>()) {
    request->setOperation(WDC_OP_BATCH_COPY);
    initRequestWithOptions(request);
}

WdcKvyBatchCopyCall::~WdcKvyBatchCopyCall() {
    response.reset();
    request.reset();
}

void WdcKvyBatchCopyCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }
void WdcKvyBatchCopyCall::setBatchCopyObjects(std::shared_ptr<WdoStringPairMap> pairs) {
    request->setBatchCopyObjects(std::move(pairs));
}

void WdcKvyBatchCopyCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    const auto bucket = request->getBucket();
    // A missing pair map counts as 0. The number is taken before the exchange and serves as the
    // total in the failure message too.
    const size_t size = request->getObjectPair() ? request->getObjectPair()->size() : 0;
    const Exchange exchange{
        .what = [&] { return "BatchCopy size " + std::to_string(size) + " in " + shown(bucket); },
        .start = [&] { return " BatchCopy for the bucket " + shown(bucket); },
        .prepare = preparing(request),
    };
    CommonTimer timer;
    if (!runExchange(ctx, request, response, exchange, timer)) return;
    // The list of failed pairs comes out of the body, so it is consulted only once the parse has
    // succeeded.
    if (!response->parseXml(*response->getBody())) return;
    const auto& failed = response->getCopyFailedResult();
    if (failed && !failed->empty()) {
        std::string message = "Error in ";
        for (const auto& entry : *failed) {
            // A null entry adds no text but still counts in failed->size().
            if (!entry) continue;
            if (entry->sourceKey) message += shown(entry->sourceKey);
            message += " to ";
            if (entry->targetKey) message += shown(entry->targetKey);
            message += ", err: ";
            if (entry->errorStatus) message += shown(entry->errorStatus);
            message += ";";
        }
        LOG(WARNING) << requestIdPrefix(response) << "Failed to BatchCopy size " << failed->size()
                     << ", errorMessage: " << message;
        const auto status = response->getStatus();
        status->code = 3005;
        // With 3 pairs sent and one refused, from a to b with error e, the text reads "BatchCopy
        // failed for 1 of 3 pairs: Error in a to b, err: e;".
        status->message = std::make_shared<std::string>("BatchCopy failed for " + std::to_string(failed->size()) +
                                                        " of " + std::to_string(size) + " pairs: " + message);
    }
    logSuccess(response, exchange, timer);
}
