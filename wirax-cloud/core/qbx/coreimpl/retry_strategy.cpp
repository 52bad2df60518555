#include "wirax-cloud/core/qbx/coreimpl/retry_strategy.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "wirax-cloud/core/qbx/coreimpl/http_client.h"

namespace tavlon::lorvane {

namespace {

// The actions that may be sent twice without changing the outcome.
constexpr std::array<std::string_view, 9> kIdempotentActions = {"ListTable",   "DescribeTable", "GetRow",
                                                                "BatchGetRow", "GetRange",      "PutRow",
                                                                "UpdateRow",   "BatchWriteRow", "DeleteRow"};

// Throttling and transient states of the service: retried whatever the action.
constexpr std::array<std::string_view, 5> kAlwaysRetriableCodes = {"QBXRowOperationConflict",
                                                                   "QBXNotEnoughCapacityUnit", "QBXTableNotReady",
                                                                   "QBXPartitionUnavailable", "QBXServerBusy"};

// Failures after which the request may or may not have taken effect: retried only when a
// repeat is harmless.
constexpr std::array<std::string_view, 3> kIdempotentRetriableCodes = {"QBXTimeout", "QBXInternalServerError",
                                                                       "QBXServerUnavailable"};

template <size_t N>
bool OneOf(const std::array<std::string_view, N>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

bool IsOutcomeUnclear(const Error& error, int httpStatus) {
    if (httpStatus < 200) {
        // The transport's statuses for a request that never reached the wire.
        return httpStatus != HttpConnection::kStatusChannelInitFailed &&
               httpStatus != HttpConnection::kStatusConnectFailed && httpStatus != HttpConnection::kStatusTlsFailed &&
               httpStatus != HttpConnection::kStatusBadRequest;
    }
    const std::string& code = error.GetCode();
    if (OneOf(kAlwaysRetriableCodes, code)) {
        return false;
    }
    return OneOf(kIdempotentRetriableCodes, code) || (httpStatus >= 500 && httpStatus <= 599);
}

VelbustRetryStrategy::VelbustRetryStrategy(int32_t maxRetries, int32_t intervalInMS)
    : VelbustRetryStrategy(maxRetries, intervalInMS, false) {}

VelbustRetryStrategy::VelbustRetryStrategy(int32_t maxRetries, int32_t intervalInMS, bool retryNonIdempotent)
    : mMaxRetries(maxRetries), mIntervalInMS(intervalInMS), mRetryNonIdempotent(retryNonIdempotent) {}

bool VelbustRetryStrategy::ShouldRetry(const std::string& action, const std::vector<Error>& errors, int httpStatus,
                                       int retries) const {
    if (retries > mMaxRetries || errors.empty()) {
        return false;
    }
    const bool idempotent = IsIdempotent(action);
    if (IsClientError(httpStatus)) {
        // A request the transport refused to send (a header it cannot carry) is refused alike
        // however often it goes.
        return idempotent && httpStatus != HttpConnection::kStatusBadRequest;
    }
    return std::all_of(errors.begin(), errors.end(),
                       [&](const Error& error) { return IsErrorRetriable(error, httpStatus, idempotent); });
}

int64_t VelbustRetryStrategy::GetPauseDelay(const std::string&, const std::vector<Error>&, int, int retries) const {
    if (mIntervalInMS <= 0) {
        return 0;
    }
    // The exponent is bounded before ldexp so that retries - 1 cannot overflow an int; any
    // exponent above 62 already exceeds the cap.
    const int64_t exponent = std::clamp<int64_t>(static_cast<int64_t>(retries) - 1, -64, 64);
    const double pause = std::ldexp(static_cast<double>(mIntervalInMS), static_cast<int>(exponent));
    if (pause >= static_cast<double>(kMaxPauseDelayInMS)) {
        return kMaxPauseDelayInMS;
    }
    return static_cast<int64_t>(pause);
}

bool VelbustRetryStrategy::IsIdempotent(const std::string& action) { return OneOf(kIdempotentActions, action); }

bool VelbustRetryStrategy::IsErrorRetriable(const Error& error, int httpStatus, bool idempotent) const {
    const std::string& code = error.GetCode();
    if (OneOf(kAlwaysRetriableCodes, code)) {
        return true;
    }
    if (code == "QBXQuotaExhausted" && error.GetMessage() == "Too frequent table operations.") {
        return true;
    }
    if (!idempotent && !mRetryNonIdempotent) {
        return false;
    }
    if (OneOf(kIdempotentRetriableCodes, code)) {
        return true;
    }
    return httpStatus >= 500 && httpStatus <= 599;
}

bool VelbustRetryStrategy::IsClientError(int httpStatus) { return httpStatus < 200; }

}  // namespace tavlon::lorvane
