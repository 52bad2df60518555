#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "wirax-base/core/WcomRunnable.h"
#include "wirax-base/core/WcomSafeQueue.h"

// A fixed number of worker threads over one bounded queue. When the queue is full, submit
// runs the task on the calling thread instead of blocking or refusing it.
//
// Every accepted task is run exactly once (unless its skip flag is set): stop() lets the
// workers finish the queue before they leave, a task submitted after stop() runs on the
// caller, and a task that throws is logged without ending its worker.
// start, stop and detach belong to the pool's owner and are not called concurrently;
// submit and getQueueSize may be called from any thread. Hold pools by shared pointers.
class WcomFixedThreadPool {
public:
    WcomFixedThreadPool(std::shared_ptr<std::string> name, int threadCount, int maxQueueSize);
    // Stops and joins a pool that is still running and not detached.
    ~WcomFixedThreadPool();

    WcomFixedThreadPool(const WcomFixedThreadPool&) = delete;
    WcomFixedThreadPool& operator=(const WcomFixedThreadPool&) = delete;

    void start();
    void submit(std::shared_ptr<WcomRunnable> task);
    // Tasks waiting in the queue (not those being run).
    int getQueueSize();
    void stop();
    void detach();

private:
    using Queue = WcomSafeQueue<std::shared_ptr<WcomRunnable>>;

    // The body of each worker: it holds the queue, never the pool, so a detached pool may
    // go away while its workers finish.
    static void loop(std::shared_ptr<Queue> queue);
    const char* nameText() const;
    // Runs, on the calling thread, whatever is still queued.
    void runLeftovers();

    std::shared_ptr<std::string> name_;
    std::shared_ptr<Queue> queue_;
    int threadCount_;
    int maxQueueSize_;
    std::vector<std::shared_ptr<std::thread>> threads_;
    bool stopped_ = true;
    bool detached_ = false;
};
