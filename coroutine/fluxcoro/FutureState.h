/*
 * Carries one Try from a producer to a callback, whichever side arrives first. Each side stores
 * its part and then moves the state byte; the side that comes second reaches DONE and calls
 * scheduleContinuation, which runs the callback in place or hands it to the executor. Promise
 * copies share one state and are counted both as owners and as promises, so the last one can
 * report a missing result while the state still exists.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

#include "coroutine/fluxcoro/Executor.h"
#include "coroutine/fluxcoro/MoveOnlyFunction.h"
#include "coroutine/fluxcoro/Try.h"

// The shared state of a one-shot result channel. Producer and consumer meet only through
// compare-and-swap on the state byte, so exactly one of them moves it to DONE and the
// continuation is scheduled exactly once. Owners are counted; the last one frees it.

namespace fluxcoro {

// Lives on the heap only, since the destructor is private and detachOne does the delete. A new
// state starts with no owners, so its creator must call attachOne before anything can detach.
template <typename T>
class FutureState {
public:
    // With the continuation first, the byte goes 0, 2, 32 and setResult schedules; with the result
    // first, it goes 0, 1, 32 and setContinuation does. No step leads back.
    enum State : uint8_t { START = 0, ONLY_RESULT = 1, ONLY_CONTINUATION = 2, DONE = 32 };
    using Continuation = util::move_only_function<void(Try<T>&&)>;

    // A counted reference held by whoever may run the continuation.
    class ContinuationReference {
    public:
        ContinuationReference() = default;
        // Raises two counts: attached_ keeps the state alive, continuationRefs_ keeps the callable
        // in it.
        explicit ContinuationReference(FutureState* s) : state_(s) {
            if (state_ != nullptr) {
                state_->attachOne();
                state_->continuationRefs_.fetch_add(1, std::memory_order_relaxed);
            }
        }
        ContinuationReference(ContinuationReference&& o) noexcept : state_(std::exchange(o.state_, nullptr)) {}
        ContinuationReference& operator=(ContinuationReference&& o) noexcept {
            if (this != &o) {
                detach();
                state_ = std::exchange(o.state_, nullptr);
            }
            return *this;
        }
        ~ContinuationReference() { detach(); }
        void detach() noexcept {
            if (state_ == nullptr) {
                return;
            }
            // The last reference drops the callable, which frees its captures even while promises
            // still hold the state. This must precede detachOne, which may delete the state.
            if (state_->continuationRefs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                state_->continuation_ = Continuation();
            }
            std::exchange(state_, nullptr)->detachOne();
        }
        FutureState* state() const noexcept { return state_; }

    private:
        FutureState* state_ = nullptr;
    };

    FutureState() = default;
    FutureState(const FutureState&) = delete;
    FutureState& operator=(const FutureState&) = delete;

    void attachOne() noexcept { attached_.fetch_add(1, std::memory_order_relaxed); }
    void detachOne() noexcept {
        if (attached_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
        }
    }
    void attachPromise() noexcept { promiseRefs_.fetch_add(1, std::memory_order_relaxed); }
    // True when this was the last promise.
    bool detachPromise() noexcept { return promiseRefs_.fetch_sub(1, std::memory_order_acq_rel) == 1; }

    bool hasResult() const noexcept {
        auto s = state_.load(std::memory_order_acquire);
        return s == ONLY_RESULT || s == DONE;
    }
    uint8_t state() const noexcept { return state_.load(std::memory_order_acquire); }

    // These are plain fields, published to the producer by the state change in setContinuation, so
    // they must be set before it.
    void setExecutor(Executor* ex, Executor::Context ctx = nullptr) noexcept {
        executor_ = ex;
        context_ = ctx;
    }
    void setForceSched(bool force) noexcept { forceSched_ = force; }

    void setResult(Try<T>&& value) {
        // Refused before result_ is touched, so a later second call leaves the first result whole.
        // Check and store are separate steps, so two setters must not run at once.
        if (hasResult()) {
            throw std::logic_error("FutureState already has a result");
        }
        result_ = std::move(value);
        uint8_t expected = START;
        if (state_.compare_exchange_strong(expected, ONLY_RESULT, std::memory_order_acq_rel)) {
            return;
        }
        // The failed exchange left the actual state in expected; only a waiting continuation
        // allows the move to DONE.
        if (expected != ONLY_CONTINUATION ||
            !state_.compare_exchange_strong(expected, DONE, std::memory_order_acq_rel)) {
            throw std::logic_error("State Transfer Error");
        }
        scheduleContinuation(false);
    }

    // Attaches the consumer's continuation; runs it in place when the result is there.
    template <typename F>
    void setContinuation(F&& f) {
        // Stored before the exchange so that a producer seeing ONLY_CONTINUATION also sees the
        // callable. The old value is overwritten unchecked, so call this once.
        continuation_ = Continuation(std::forward<F>(f));
        uint8_t expected = START;
        if (state_.compare_exchange_strong(expected, ONLY_CONTINUATION, std::memory_order_acq_rel)) {
            return;
        }
        if (expected != ONLY_RESULT || !state_.compare_exchange_strong(expected, DONE, std::memory_order_acq_rel)) {
            throw std::logic_error("State Transfer Error");
        }
        scheduleContinuation(true);
    }

    void scheduleContinuation(bool triggeredByContinuation) {
        if (state_.load(std::memory_order_acquire) != DONE) {
            throw std::logic_error("FutureState is not DONE");
        }
        // A consumer arriving second runs the callback on its own thread even with an executor
        // set, unless forced. For a producer arriving second, the executor must override
        // currentThreadInExecutor, whose base version throws outside the try below.
        if (!forceSched_ && (executor_ == nullptr || triggeredByContinuation || executor_->currentThreadInExecutor())) {
            ContinuationReference ref(this);
            continuation_(std::move(result_));
            return;
        }
        // If the executor refuses, the task and its reference may already be gone; this one keeps
        // the callable for the fallback call in the catch.
        ContinuationReference kept(this);
        // std::function needs a copyable callable and the reference can only be moved, hence the
        // shared_ptr.
        auto task = [ref = std::make_shared<ContinuationReference>(this)]() {
            auto* s = ref->state();
            s->continuation_(std::move(s->result_));
            ref->detach();
        };
        try {
            bool accepted = context_ != nullptr
                                ? executor_->checkin(std::move(task), context_, ScheduleOptions{!forceSched_})
                                : executor_->schedule(std::move(task));
            if (!accepted) {
                throw std::runtime_error("schedule continuation in executor failed");
            }
        } catch (const std::exception&) {
            continuation_(std::move(result_));
        }
    }

private:
    ~FutureState() = default;

    std::atomic<uint8_t> state_{START};
    std::atomic<uint8_t> attached_{0};
    std::atomic<uint8_t> continuationRefs_{0};
    Try<T> result_;
    Continuation continuation_;
    Executor* executor_ = nullptr;
    Executor::Context context_ = nullptr;
    std::atomic<std::size_t> promiseRefs_{0};
    bool forceSched_ = false;
};

// The producer side: sets the result once; when the last promise goes without a result,
// the consumer receives std::runtime_error "Promise is broken".
template <typename T>
class Promise {
public:
    Promise() : state_(new FutureState<T>()) {
        state_->attachOne();
        state_->attachPromise();
    }
    Promise(const Promise& o) : state_(o.state_), hasFuture_(o.hasFuture_) {
        state_->attachOne();
        state_->attachPromise();
    }
    Promise& operator=(const Promise&) = delete;
    // The counts stay as they are because ownership just changes hands; the source's null pointer
    // makes its destructor do nothing.
    Promise(Promise&& o) noexcept : state_(std::exchange(o.state_, nullptr)), hasFuture_(o.hasFuture_) {}
    ~Promise() noexcept {
        if (state_ == nullptr) {
            return;
        }
        // Ownership is released only after this, as setResult still needs the state. A waiting
        // continuation may run right here, inside the destructor.
        if (state_->detachPromise() && !state_->hasResult()) {
            // noexcept: a failure while reporting the broken promise ends the process.
            state_->setResult(Try<T>(std::make_exception_ptr(std::runtime_error("Promise is broken"))));
        }
        state_->detachOne();
    }

    void setValue(T value) { state_->setResult(Try<T>(std::move(value))); }
    void setException(std::exception_ptr e) { state_->setResult(Try<T>(std::move(e))); }

    // The consumer side: f(Try<T>&&) runs once the result is there (through ex when given).
    template <typename F>
    void setContinuation(F&& f, Executor* ex = nullptr) {
        hasFuture_ = true;
        state_->setExecutor(ex);
        state_->setContinuation(std::forward<F>(f));
    }

    FutureState<T>* state() const noexcept { return state_; }

private:
    FutureState<T>* state_;
    bool hasFuture_ = false;
};

}  // namespace fluxcoro
