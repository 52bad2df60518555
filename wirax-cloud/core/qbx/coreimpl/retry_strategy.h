// When and after what pause the wide-table client repeats a request. The request pipeline
// asks after every attempt; a strategy holds no state that changes, so one instance serves
// every request and thread of a client without locking.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wirax-cloud/core/qbx/coreimpl/qbx_types.h"

namespace tavlon::lorvane {

class IRetryStrategy {
public:
    virtual ~IRetryStrategy() = default;

    // `errors` are the attempt's errors (none when it succeeded), `httpStatus` its status
    // (below 200 when no HTTP answer came) and `retries` the attempts made so far.
    virtual bool ShouldRetry(const std::string& action, const std::vector<Error>& errors, int httpStatus,
                             int retries) const = 0;
    // The pause before the next attempt, in milliseconds.
    virtual int64_t GetPauseDelay(const std::string& action, const std::vector<Error>& errors, int httpStatus,
                                  int retries) const = 0;
};

// Retries the service's throttling and transient codes for every action, and timeouts,
// internal errors and 5xx answers for idempotent actions (or every action when
// retryNonIdempotent is set), up to maxRetries retries, pausing intervalInMS x 2^(retries-1).
// True when a failed attempt may still have been applied by the service: no answer came
// although the request may have gone out, or the service answered with a timeout, an internal
// error or a 5xx. The throttling codes, and answers to requests that never left, are clear
// refusals. A write that changes something again when applied twice (an increment, a
// conditional write, an auto-increment key) is never sent again after such an attempt.
bool IsOutcomeUnclear(const Error& error, int httpStatus);

class VelbustRetryStrategy : public IRetryStrategy {
public:
    // The longest pause the strategy gives: the doubling is capped here, so a large retry
    // count never overflows and never parks the caller's thread for days.
    static constexpr int64_t kMaxPauseDelayInMS = 3600 * 1000;

    VelbustRetryStrategy(int32_t maxRetries, int32_t intervalInMS);
    VelbustRetryStrategy(int32_t maxRetries, int32_t intervalInMS, bool retryNonIdempotent);

    bool ShouldRetry(const std::string& action, const std::vector<Error>& errors, int httpStatus,
                     int retries) const override;
    // intervalInMS x 2^(retries - 1), truncated toward zero, at most kMaxPauseDelayInMS and
    // never below 0.
    int64_t GetPauseDelay(const std::string& action, const std::vector<Error>& errors, int httpStatus,
                          int retries) const override;

    static bool IsIdempotent(const std::string& action);
    bool IsErrorRetriable(const Error& error, int httpStatus, bool idempotent) const;
    // True when no HTTP answer came (the transport reports statuses below 200).
    static bool IsClientError(int httpStatus);

private:
    int32_t mMaxRetries;
    int32_t mIntervalInMS;
    bool mRetryNonIdempotent;
};

}  // namespace tavlon::lorvane
