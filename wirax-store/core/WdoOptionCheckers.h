#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "wirax-base/core/WcomShownText.h"
#include "wirax-store/core/WdoHandleCtx.h"

// Checkers of configuration values. Each refuses a value with code 1008 and a message that
// names the key (as the configuration spells it when it is set there) and the value; a
// value it accepts leaves the context untouched.
class WdoOptionCheckers {
public:
    // The upper bounds of the counts the client turns into threads, connections or memory,
    // each one a machine meets. Every thread of a pool (a coroutine loop, an upload or a
    // download worker) reserves its stack and takes a task of the process's own: three
    // pools of 1024 stay far below the threads a process may start, and in a few GiB of
    // address space. A connection is a file descriptor, as is each task in flight (it holds
    // one), and a process has at most a few tens of thousands of them. A pending upload of
    // a stream holds the buffer of its part (1 MiB by default): 1024 of them are 1 GiB.
    static constexpr long long kMaxThreads = 1024;
    static constexpr long long kMaxConnectionsPerHost = 65536;
    static constexpr long long kMaxTasksInFlight = 65536;
    static constexpr long long kMaxPendingTasksPerStream = 1024;
    // The upper bounds of the sizes the client allocates or multiplies. One buffer (a read-
    // ahead or write buffer, a vectored read's merged range, a download block or prefetch
    // window) is at most 1 GiB: one allocation a few GiB of address space hold, and a size
    // 32 bits carry with room. The memory pool's limit, in MiB, is at most 1 TiB: no machine
    // the tool runs on has more for it to give, and in bytes (2^40) it stays far inside the
    // 64 bits the pool counts in.
    static constexpr long long kMaxBufferBytes = 1073741824;
    static constexpr long long kMaxMemoryPoolMb = 1048576;
    // The series one labelled metric may hold: a million of a few hundred bytes each stay
    // within some hundreds of MiB.
    static constexpr long long kMaxMetricSeries = 1048576;

    // Accepts Lo <= value <= Hi: the range of a time-out, interval or count setting.
    template <typename T, long long Lo, long long Hi>
    static void checkRange(std::shared_ptr<WdoHandleCtx>& ctx, std::string key, T value) {
        static_assert(Lo <= Hi, "an empty range");
        if (value >= static_cast<T>(Lo) && value <= static_cast<T>(Hi)) {
            return;
        }
        std::ostringstream text;
        text << head(key) << value << ", expected a value from " << Lo << " to " << Hi << ".";
        ctx->setError(WdoCode::OptionParseError, std::make_shared<std::string>(text.str()));
    }

    // Accepts value >= N: the range from N to the type's largest value, named as every
    // other range is, so that the line says N itself is taken.
    template <typename T, long long N>
    static void checkRangeGE(std::shared_ptr<WdoHandleCtx>& ctx, std::string key, T value) {
        checkRange<T, N, static_cast<long long>(std::numeric_limits<T>::max())>(ctx, std::move(key), value);
    }

    // Accepts a positive multiple of N.
    template <typename T, long long N>
    static void checkMultipleOf(std::shared_ptr<WdoHandleCtx>& ctx, std::string key, T value) {
        if (value > 0 && value % static_cast<T>(N) == 0) {
            return;
        }
        std::ostringstream text;
        text << head(key) << value << ", expected value should be larger than 0 and be the multiple of " << N << ".";
        ctx->setError(WdoCode::OptionParseError, std::make_shared<std::string>(text.str()));
    }

    // Accepts one of Values: a number that names a choice (a version), not a quantity.
    template <typename T, long long... Values>
    static void checkOneOf(std::shared_ptr<WdoHandleCtx>& ctx, std::string key, T value) {
        static_assert(sizeof...(Values) > 1, "a choice of one is a constant");
        if (((value == static_cast<T>(Values)) || ...)) {
            return;
        }
        std::ostringstream text;
        text << head(key) << value << ", expected one of ";
        const char* separator = "";
        ((text << separator << Values, separator = ", "), ...);
        text << ".";
        ctx->setError(WdoCode::OptionParseError, std::make_shared<std::string>(text.str()));
    }

    // Accepts one of the names a text setting takes, compared exactly (case matters).
    static void checkChoice(std::shared_ptr<WdoHandleCtx>& ctx, const std::string& key, const std::string& value,
                            std::initializer_list<const char*> names) {
        std::string expected;
        for (const char* name : names) {
            if (value == name) {
                return;
            }
            expected += (expected.empty() ? "" : ", ") + std::string(name);
        }
        ctx->setError(WdoCode::OptionParseError,
                      std::make_shared<std::string>(head(key) + WcomShownText::shownWord(value) + ", expected one of " +
                                                    expected + "."));
    }

    // The HTTP transports a client may name: the coroutine one (the default), libcurl's and
    // the Beast channel's.
    static void checkHttpImpl(std::shared_ptr<WdoHandleCtx>& ctx, std::string key, std::string value) {
        checkChoice(ctx, key, value, {"coro", "curl", "brpc"});
    }

    static void checkStringEmpty(std::shared_ptr<WdoHandleCtx>& ctx, std::string key, std::string value) {
        if (!value.empty()) {
            return;
        }
        ctx->setError(WdoCode::OptionParseError,
                      std::make_shared<std::string>(head(key) + value + ", expected value should be non-empty."));
    }

private:
    static std::string head(const std::string& key) { return "Invalid configure item: \"" + key + "\", value: "; }
};

// The checkers of the counts and sizes above, one set for every configuration table.
namespace WdoBoundChecks {
// Counts that become threads, connections or memory stop at what a machine can give.
inline constexpr auto kThreads = WdoOptionCheckers::checkRange<int32_t, 1, WdoOptionCheckers::kMaxThreads>;
inline constexpr auto kTasksInFlight = WdoOptionCheckers::checkRange<int32_t, 1, WdoOptionCheckers::kMaxTasksInFlight>;
inline constexpr auto kConnections =
    WdoOptionCheckers::checkRange<int32_t, 0, WdoOptionCheckers::kMaxConnectionsPerHost>;
inline constexpr auto kPendingTasks =
    WdoOptionCheckers::checkRange<int32_t, 1, WdoOptionCheckers::kMaxPendingTasksPerStream>;
// Sizes that become one buffer, and the memory pool's limit in MiB, likewise. A merged
// range's size keeps its meaning at 0 and below (no merging).
inline constexpr auto kBufferBytes = WdoOptionCheckers::checkRange<int32_t, 1, WdoOptionCheckers::kMaxBufferBytes>;
inline constexpr auto kMergedBytes =
    WdoOptionCheckers::checkRange<int32_t, std::numeric_limits<int32_t>::min(), WdoOptionCheckers::kMaxBufferBytes>;
inline constexpr auto kPoolMb = WdoOptionCheckers::checkRange<int64_t, 0, WdoOptionCheckers::kMaxMemoryPoolMb>;
// The metrics service: the bytes of one JSON dump (a text held whole) and the series one
// labelled metric may hold (each kept in memory while it lives). Its level takes any value
// (0 off, 1 the process's own metrics, 2 with each bucket's, any other every metric), so it
// has no checker.
inline constexpr auto kMetricsJsonBytes = WdoOptionCheckers::checkRange<int64_t, 0, WdoOptionCheckers::kMaxBufferBytes>;
inline constexpr auto kMetricsSeries = WdoOptionCheckers::checkRange<int64_t, 1, WdoOptionCheckers::kMaxMetricSeries>;
}  // namespace WdoBoundChecks
