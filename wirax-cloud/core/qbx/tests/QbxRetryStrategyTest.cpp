// The wide-table client's retry decisions and pauses.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "wirax-cloud/core/qbx/coreimpl/http_client.h"
#include "wirax-cloud/core/qbx/coreimpl/retry_strategy.h"

namespace {

using tavlon::lorvane::Error;
using tavlon::lorvane::HttpConnection;
using tavlon::lorvane::VelbustRetryStrategy;

TEST(QbxRetryStrategy, DecidesByCountActionCodeAndStatus) {
    const std::vector<Error> none;
    const std::vector<Error> busy = {Error("QBXServerBusy", "m")};
    const std::vector<Error> empty_code = {Error("", "")};
    const std::vector<Error> timeout = {Error("QBXTimeout", "m")};
    const std::vector<Error> quota = {Error("QBXQuotaExhausted", "Too frequent table operations.")};
    const std::vector<Error> other_quota = {Error("QBXQuotaExhausted", "Too frequent table operations")};
    const std::vector<Error> busy_then_condition = {Error("QBXServerBusy", ""), Error("QBXConditionCheckFail", "")};
    const std::vector<Error> corrupted = {Error("QBXCorruptedResponse", "Response content MD5 mismatch.")};
    const std::vector<Error> conflict = {Error("QBXRowOperationConflict", ""), Error("QBXPartitionUnavailable", ""),
                                         Error("QBXNotEnoughCapacityUnit", ""), Error("QBXTableNotReady", "")};
    struct Case {
        const char* name;
        int maxRetries;
        bool retryNonIdempotent;
        const char* action;
        const std::vector<Error>& errors;
        int status;
        int retries;
        bool expected;
    };
    const Case cases[] = {
        {"retries equal to the maximum still retry", 3, false, "GetRow", busy, 503, 3, true},
        {"one more does not", 3, false, "GetRow", busy, 503, 4, false},
        {"maximum 0 never retries", 0, false, "GetRow", busy, 503, 1, false},
        {"no errors never retry", 3, false, "GetRow", none, 503, 1, false},
        {"no answer: idempotent action", 3, false, "GetRow", empty_code, -1, 1, true},
        {"no answer: other action", 3, false, "CreateTable", empty_code, -1, 1, false},
        {"no answer: other action, flag set", 3, true, "CreateTable", empty_code, -1, 1, false},
        {"refused before it was sent: a header it cannot carry", 3, false, "GetRow", empty_code,
         HttpConnection::kStatusBadRequest, 1, false},
        {"5xx without code, idempotent", 3, false, "PutRow", empty_code, 503, 1, true},
        {"5xx without code, other action", 3, false, "CreateTable", empty_code, 503, 1, false},
        {"5xx without code, other action, flag set", 3, true, "CreateTable", empty_code, 503, 1, true},
        {"4xx without code", 3, false, "GetRow", empty_code, 400, 1, false},
        {"busy at 200 for any action", 3, false, "CreateTable", busy, 200, 1, true},
        {"transient codes for any action", 3, false, "StartLocalTransaction", conflict, 403, 1, true},
        {"timeout code, idempotent", 3, false, "DeleteRow", timeout, 200, 1, true},
        {"timeout code, other action", 3, false, "DeleteTable", timeout, 200, 1, false},
        {"quota with the throttling message", 3, false, "UpdateTable", quota, 403, 1, true},
        {"quota with another message, other action", 3, false, "UpdateTable", other_quota, 403, 1, false},
        {"quota with another message, idempotent 4xx", 3, false, "GetRow", other_quota, 403, 1, false},
        {"one row not retriable stops the batch", 3, false, "BatchWriteRow", busy_then_condition, 200, 1, false},
        {"corrupted answer at 200", 3, false, "GetRow", corrupted, 200, 1, false},
        {"action names are exact", 3, false, "getrow", empty_code, -1, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VelbustRetryStrategy strategy(c.maxRetries, 500, c.retryNonIdempotent);
        EXPECT_EQ(strategy.ShouldRetry(c.action, c.errors, c.status, c.retries), c.expected);
    }
}

TEST(QbxRetryStrategy, IdempotentActionsAreExactlyTheReadsAndRowWrites) {
    for (const char* action : {"ListTable", "DescribeTable", "GetRow", "BatchGetRow", "GetRange", "PutRow", "UpdateRow",
                               "BatchWriteRow", "DeleteRow"}) {
        EXPECT_TRUE(VelbustRetryStrategy::IsIdempotent(action)) << action;
    }
    for (const char* action :
         {"CreateTable", "UpdateTable", "DeleteTable", "CreateIndex", "DropIndex", "ComputeSplitPointsBySize",
          "DescribeTableSecret", "StartLocalTransaction", "CommitTransaction", "AbortTransaction", "", "PutRow "}) {
        EXPECT_FALSE(VelbustRetryStrategy::IsIdempotent(action)) << action;
    }
}

TEST(QbxRetryStrategy, PauseDoublesAndIsCappedInsteadOfOverflowing) {
    constexpr int64_t kCap = VelbustRetryStrategy::kMaxPauseDelayInMS;
    struct Case {
        int32_t interval;
        int retries;
        int64_t expected;
    };
    const Case cases[] = {
        {500, 1, 500},
        {500, 2, 1000},
        {500, 3, 2000},
        {500, 0, 250},
        {0, 5, 0},
        {500, 13, 2048000},
        {500, 14, kCap},  // 4096000 would pass the cap
        {500, 64, kCap},  // 2^63 times the interval: beyond any 64-bit integer
        {500, INT_MAX, kCap},
        {INT32_MAX, 1, kCap},
        {1, INT_MIN, 0},  // retries - 1 must not wrap around to a huge
                          // exponent
        {-500, 1, 0},
        {3, -1, 0},  // 0.75 truncates toward zero
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "interval " << c.interval << " retries " << c.retries);
        VelbustRetryStrategy strategy(3, c.interval);
        EXPECT_EQ(strategy.GetPauseDelay("GetRow", {Error("QBXServerBusy", "")}, 503, c.retries), c.expected);
    }
}

}  // namespace
