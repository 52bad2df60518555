#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>

class WcomBackgroundTask;

// The process's background-task runtime: a fixed pool of worker threads that runs
// background tasks and drains the per-stream execution queues (WcomExecutionQueue). The
// pool is made on first use with the concurrency setting of that moment. A task that
// throws ends like one that returned. Shutting down refuses new work and runs every task
// already accepted, so no waiter is left hanging. Any thread may use it.
class WcomTaskRuntime {
public:
    static constexpr int kDefaultConcurrency = 9;

    // The process-wide runtime.
    static WcomTaskRuntime& instance();
    // The number of worker threads of the pool; takes effect only before instance() made the
    // pool. Values below 1 are refused (false), as is any change once the pool exists.
    static bool setConcurrency(int workers);
    static int getConcurrency();

    // Starts body on a worker and returns its handle, or nullptr with an errno-style code
    // in *error (EAGAIN once the runtime has shut down or when it has no worker, EINVAL for an
    // empty body). A task
    // stopped before it began never runs its body.
    std::shared_ptr<WcomBackgroundTask> start(std::function<void()> body, int* error = nullptr);
    // Runs job on a worker; false when the runtime has shut down or has no worker (job is not
    // run).
    bool post(std::function<void()> job);
    // Why none of the workers could start (then every start and post is refused with EAGAIN);
    // empty when the pool has workers.
    std::error_code workerFailure() const;

    // Refuses new work, then waits for every accepted task and job to finish; true once shut
    // down. Refused (false, nothing changes) on one of the runtime's own workers, which would
    // wait for itself.
    bool shutdown();
    bool isShutdown() const { return shutdown_.load(std::memory_order_acquire); }

    ~WcomTaskRuntime();

private:
    struct Pool;

    WcomTaskRuntime();
    // Whether the calling thread is running a job of this runtime.
    bool onOwnWorker() const;

    std::unique_ptr<Pool> pool_;
    std::atomic<bool> shutdown_{false};
    std::atomic<uint64_t> nextId_{1};
    std::mutex shutdownMutex_;
};
