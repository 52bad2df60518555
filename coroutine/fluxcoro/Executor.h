#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "coroutine/fluxcoro/Signal.h"

// The abstract place where the coroutine runtime runs code. Every operation may be called
// from any thread. The base delayed schedule costs one thread per pending call; the
// event-loop executor replaces it with timers.

namespace fluxcoro {

struct ScheduleOptions {
    bool prompt = true;
    static const ScheduleOptions& defaultOptions() noexcept;
};

struct ExecutorStat {
    size_t pendingTaskCount = 0;
};

class IOExecutor;

class Executor {
public:
    using Func = std::function<void()>;
    using Context = void*;
    using Duration = std::chrono::microseconds;

    explicit Executor(std::string name = "default") : name_(std::move(name)) {}
    virtual ~Executor() = default;

    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    virtual bool schedule(Func func) = 0;
    virtual bool schedule(Func func, uint64_t hint);
    virtual bool currentThreadInExecutor() const;
    virtual ExecutorStat stat() const;
    virtual size_t currentContextId() const { return 0; }
    virtual Context checkout() { return nullptr; }
    virtual bool checkin(Func func, Context ctx, ScheduleOptions opts);
    virtual bool checkin(Func func, Context ctx);
    virtual IOExecutor* getIOExecutor();
    // Runs func once after dur; a Cancel raised on the slot first runs it early.
    virtual void schedule(Func func, Duration dur);
    virtual void schedule(Func func, Duration dur, uint64_t hint, Slot* slot);

    const std::string& name() const noexcept { return name_; }

private:
    std::string name_;
};

}  // namespace fluxcoro
