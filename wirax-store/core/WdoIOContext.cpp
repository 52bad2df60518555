/*
 * Starts, stops and waits for a stream's queue. The mutex guards the flags and pointer only;
 * stopping and joining happen outside it, so a queued task that calls back in cannot deadlock on
 * it.
 */
#include "wirax-store/core/WdoIOContext.h"

std::shared_ptr<WdoIOContext::Queue> WdoIOContext::startedQueue() {
    std::lock_guard<std::mutex> guard(queueMutex_);
    // Stopping is final: no second queue is started.
    if (queueStopped) {
        return nullptr;
    }
    if (!queueStarted) {
        queue_ = Queue::start([](std::function<void()>& run) { run(); });
        queueId = queue_->id();
        queueStarted = true;
    }
    return queue_;
}

bool WdoIOContext::stopQueue(bool join) {
    std::shared_ptr<Queue> queue;
    {
        std::lock_guard<std::mutex> guard(queueMutex_);
        if (queueStopped) {
            // A later caller returns here without waiting, even with join set; joinQueue does the
            // waiting.
            return false;
        }
        // Set even when no queue exists, which bars a later start.
        queueStopped = true;
        queue = queue_;
    }
    if (queue) {
        queue->stop();
        if (join) {
            queue->join();  // EDEADLK from the queue's own task: it goes on without waiting
        }
    }
    return true;
}

void WdoIOContext::joinQueue() {
    std::shared_ptr<Queue> queue;
    {
        std::lock_guard<std::mutex> guard(queueMutex_);
        queue = queue_;
    }
    if (queue) {
        queue->join();
    }
}

void WdoIOContext::drainQueue() {
    std::shared_ptr<Queue> queue;
    {
        std::lock_guard<std::mutex> guard(queueMutex_);
        // Returning before the flag is set is what lets a later call start a queue.
        if (!queueStarted) {
            return;
        }
        queueStopped = true;
        queue = queue_;
    }
    if (queue) {
        queue->stop();
        queue->join();  // EDEADLK from the queue's own task: a close never waits for itself
    }
}
