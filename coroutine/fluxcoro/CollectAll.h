#pragma once

#include <atomic>
#include <coroutine>
#include <memory>
#include <vector>

#include "coroutine/fluxcoro/Lazy.h"

// collectAll: runs tasks concurrently (each runs inline until its first suspension) and
// finishes when all have finished, with one Try per task in input order. A failing task
// does not stop the others. Each child gets a slot on a fresh signal; the caller's slot is
// chained to it, so a signal raised on the caller reaches every child.

// Coroutine frames instantiated with callers' local lambdas trip GCC's linkage check;
// the frames never leave the caller's translation unit.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
#endif

namespace fluxcoro::coro {

namespace detail {

template <SignalType Sig, typename T>
class CollectAllAwaiter {
public:
    using DirectAwait = void;

    CollectAllAwaiter(Slot* slot, std::vector<Lazy<T>>&& input, std::vector<Try<T>>& output)
        : slot_(slot), input_(std::move(input)), output_(output), count_(input_.size()) {}

    // Moved only before it is awaited.
    CollectAllAwaiter(CollectAllAwaiter&& o) noexcept
        : slot_(o.slot_), input_(std::move(o.input_)), output_(o.output_), count_(o.count_.load()) {}

    bool await_ready() const noexcept { return input_.empty(); }

    void await_suspend(std::coroutine_handle<LazyPromise<std::vector<Try<T>>>> h) {
        signal_ = Signal::create();
        if (slot_ != nullptr) {
            slot_->chainedSignal(signal_.get());
        }
        awaiting_ = h;
        Executor* ex = h.promise().executor_;
        const std::size_t n = input_.size();
        count_.store(n, std::memory_order_relaxed);
        // Every input is checked before any starts: a started child's callback refers to
        // this awaiter, which an exception here would free under it.
        for (auto& child : input_) {
            logicAssert(static_cast<bool>(child), kUsedLazyMessage);
        }
        for (std::size_t i = 0; i < n; ++i) {
            auto& child = input_[i];
            if (child.getExecutor() == nullptr) {
                child = std::move(child).setEx(ex);
            }
            auto local = std::make_unique<LazyLocalBase>(std::make_unique<Slot>(signal_.get()));
            child.setLazyLocal(local.get());
            // After the last start nothing of this awaiter may be touched: that start may
            // already have finished every child and resumed the awaiting task.
            child.start([this, i, n, local = std::move(local)](Try<T>&& result) {
                static_cast<void>(n);  // read only where a signal is raised
                output_[i] = std::move(result);
                auto signal = signal_;
                std::size_t before = count_.fetch_sub(1, std::memory_order_acq_rel);
                std::coroutine_handle<> resume;
                if (before == 1) {
                    resume = awaiting_;
                }
                if constexpr (Sig != SignalType::NoSignal) {
                    if (before == n) {
                        signal->raise(Sig);
                    }
                }
                if (resume) {
                    resume.resume();
                }
            });
        }
    }

    void await_resume() noexcept {}

private:
    Slot* slot_;
    std::vector<Lazy<T>> input_;
    std::vector<Try<T>>& output_;
    std::atomic<std::size_t> count_;
    std::coroutine_handle<> awaiting_;
    std::shared_ptr<Signal> signal_;
};

}  // namespace detail

template <SignalType Sig = SignalType::NoSignal, typename T>
Lazy<std::vector<Try<T>>> collectAll(std::vector<Lazy<T>> tasks) {
    Slot* slot = co_await CurrentSlotQuery{};
    std::vector<Try<T>> output(tasks.size());
    co_await detail::CollectAllAwaiter<Sig, T>(slot, std::move(tasks), output);
    co_return std::move(output);
}

}  // namespace fluxcoro::coro

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
