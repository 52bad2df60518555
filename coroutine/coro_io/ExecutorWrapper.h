#pragma once

#include <cstdint>

#include "coroutine/fluxcoro/Executor.h"

namespace asio {
class io_context;
}

// The runtime's executor over one asio event loop (run by exactly one thread of an
// io_context_pool). Functions are posted or dispatched to the loop; delayed functions use
// event-loop timers that a Cancel on the slot fires early. Callable from any thread.

namespace coro_io {

// The event loop the calling thread runs; null off the pool threads.
asio::io_context*& get_current() noexcept;

class ExecutorWrapper : public fluxcoro::Executor {
public:
    explicit ExecutorWrapper(asio::io_context& context, std::string name = "default");
    ~ExecutorWrapper() override;

    using fluxcoro::Executor::checkin;
    using fluxcoro::Executor::schedule;

    bool schedule(Func func) override;
    // Hints below 8 run func inside the call when already on this loop's thread.
    bool schedule(Func func, uint64_t hint) override;
    bool currentThreadInExecutor() const override;
    size_t currentContextId() const override;
    Context checkout() override;
    bool checkin(Func func, Context ctx) override;
    void schedule(Func func, Duration dur) override;
    void schedule(Func func, Duration dur, uint64_t hint, fluxcoro::Slot* slot) override;

    asio::io_context& context() const noexcept { return *context_; }

private:
    asio::io_context* context_;
};

}  // namespace coro_io
