#pragma once

#include <asio/io_context.hpp>
#include <stdexcept>

#include "coroutine/coro_io/ExecutorWrapper.h"
#include "coroutine/fluxcoro/SyncAwait.h"

namespace coro_io::detail {

inline constexpr const char* kBlockedLoopMessage =
    "syncAwait on an event-loop thread cannot wait for work on that same event loop";

// A task run inline by syncAwait on an event-loop thread must not start work that only
// that (now blocked) loop could complete: it would never finish. Fail loudly instead.
inline void refuseBlockedLoop(const asio::execution_context* target) {
    asio::io_context* current = get_current();
    if (current != nullptr && fluxcoro::coro::detail::syncAwaitDepth() > 0 &&
        static_cast<const asio::execution_context*>(current) == target) {
        throw std::logic_error(kBlockedLoopMessage);
    }
}

}  // namespace coro_io::detail
