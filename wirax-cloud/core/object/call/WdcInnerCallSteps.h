#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "coroutine/fluxcoro/Lazy.h"
#include "wirax-cloud/core/object/call/WdcRequestMetrics.h"

class WdcObjectHttpRequest;
class WdcObjectHttpResponse;
class WdoHttpClient;

// What the streaming and appending object calls add to the base call's exchange steps:
// the send awaited inside a coroutine, and the store's QoS delay. Stateless; any thread.
class WdcInnerCallSteps {
public:
    using StringPtr = std::shared_ptr<std::string>;

    // Awaits one exchange; an exception out of the send becomes the response's status
    // (WdoHttpClient::asyncSendRequest) instead of leaving the task.
    static fluxcoro::coro::Lazy<void> asyncSendGuarded(std::shared_ptr<WdoHttpClient> client,
                                                       std::shared_ptr<WdcObjectHttpRequest> request,
                                                       std::shared_ptr<WdcObjectHttpResponse> response);

    // The QoS delay of a successful answer ("x-kvy-qos-delay-time"): recorded in the QoS
    // metrics (text that is no number counts as 0) and reported in one WARNING line,
    // "[ RequestId : id ] " + what + ", qosDelayTime: " + the header text.
    static void handleQosDelay(const std::shared_ptr<WdcObjectHttpResponse>& response, const StringPtr& bucket,
                               const std::string& what);

    // The metrics of a successful upload (put-object or upload-part): the request count
    // and the bytes (64-bit) above level 0, the latencies and per-bucket count above level 1.
    static void recordUploadMetrics(const WdcRequestMetrics& operation, const StringPtr& bucket, int64_t bytes,
                                    int64_t latencyMs);
};
