/*
 * Supplies what an executor inherits when it overrides only the one-argument schedule: hints,
 * contexts and options are dropped and the call ends up there, while the queries without a
 * sensible default throw std::logic_error. A delayed call waits on a detached thread, then takes
 * the same path.
 */
#include "coroutine/fluxcoro/Executor.h"

#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "coroutine/coro_io/thread_start.h"

namespace fluxcoro {

const ScheduleOptions& ScheduleOptions::defaultOptions() noexcept {
    static const ScheduleOptions options{};
    return options;
}

bool Executor::schedule(Func func, uint64_t /*hint*/) { return schedule(std::move(func)); }

bool Executor::currentThreadInExecutor() const { throw std::logic_error("Not implemented"); }

ExecutorStat Executor::stat() const { throw std::logic_error("Not implemented"); }

bool Executor::checkin(Func func, Context /*ctx*/, ScheduleOptions /*opts*/) { return schedule(std::move(func)); }

bool Executor::checkin(Func func, Context ctx) {
    return checkin(std::move(func), ctx, ScheduleOptions::defaultOptions());
}

IOExecutor* Executor::getIOExecutor() { throw std::logic_error("Not implemented"); }

void Executor::schedule(Func func, Duration dur) { schedule(func, dur, 7, nullptr); }

void Executor::schedule(Func func, Duration dur, uint64_t /*hint*/, Slot* slot) {
    // Holds the executor and the slot as raw pointers, so both must still exist when the waiting
    // thread uses them.
    auto waitThenSchedule = [this, func = std::move(func), dur, slot]() mutable {
        auto promise = std::make_unique<std::promise<void>>();
        auto future = promise->get_future();
        bool alreadyCanceled = false;
        // A refused emplace counts as an earlier Cancel and skips the wait. Without a slot the
        // promise stays here unset, so wait_for lasts the full duration.
        if (slot != nullptr) {
            alreadyCanceled =
                !slot->emplace(SignalType::Cancel, [p = std::move(promise)](SignalType, Signal*) { p->set_value(); });
        }
        if (!alreadyCanceled && dur.count() > 0) {
            future.wait_for(dur);
        }
        schedule(func);
    };
    std::thread waiter;
    if (coro_io::start_thread(waiter, waitThenSchedule)) {  // a copy: the one here stays whole
        // No thread for the wait: the caller waits, so the call still comes at its time.
        waitThenSchedule();
        return;
    }
    waiter.detach();
}

}  // namespace fluxcoro
