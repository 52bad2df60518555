#include "wirax-base/core/WcomFixedThreadPool.h"

#include <algorithm>
#include <exception>

#include "coroutine/coro_io/thread_start.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"

WcomFixedThreadPool::WcomFixedThreadPool(std::shared_ptr<std::string> name, int threadCount, int maxQueueSize)
    : name_(std::move(name)),
      queue_(std::make_shared<Queue>()),
      threadCount_(threadCount),
      maxQueueSize_(maxQueueSize) {}

WcomFixedThreadPool::~WcomFixedThreadPool() {
    // A joinable thread must not be destroyed (that ends the process).
    if (!stopped_ && !detached_) {
        stop();
    }
}

const char* WcomFixedThreadPool::nameText() const { return name_ ? name_->c_str() : kWcomNullText; }

void WcomFixedThreadPool::start() {
    threads_.reserve(static_cast<std::size_t>(std::max(threadCount_, 0)));
    for (int i = 0; i < threadCount_; ++i) {
        auto thread = std::make_shared<std::thread>();
        if (const std::error_code failed = coro_io::start_thread(*thread, [queue = queue_] { loop(queue); })) {
            // The process could not start another thread (its address space or its thread
            // limit is spent): the pool works with the workers it has, and with none each task
            // runs on the thread that submits it, rather than wait in a queue no worker takes.
            LOG(ERROR) << "Thread pool " << nameText() << " started " << threads_.size() << " of " << threadCount_
                       << " threads: " << failed.message();
            if (threads_.empty()) {
                queue_->stop();
            }
            break;
        }
        threads_.push_back(std::move(thread));
    }
    stopped_ = false;
}

void WcomFixedThreadPool::loop(std::shared_ptr<Queue> queue) {
    std::shared_ptr<WcomRunnable> task;
    while (queue->waitPop(task)) {
        task->run();
        task.reset();
    }
}

void WcomFixedThreadPool::submit(std::shared_ptr<WcomRunnable> task) {
    if (!task) {
        return;
    }
    if (queue_->tryPush(task, maxQueueSize_)) {
        return;
    }
    if (!queue_->isStopped()) {
        LOG(INFO) << "Too many pending tasks in queue which exceeds max queue size " << maxQueueSize_
                  << ", will run in synchronize";
    }
    // A full queue, or a stopped pool whose workers are leaving: the caller runs it.
    task->run();
}

int WcomFixedThreadPool::getQueueSize() { return static_cast<int>(queue_->size()); }

void WcomFixedThreadPool::stop() {
    if (stopped_) {
        // Never started (or already stopped): no worker will take what is queued, so the
        // caller runs it rather than leave its waiters hanging.
        queue_->stop();
        runLeftovers();
        return;
    }
    LOG(INFO) << "Begin >> Shutting down " << nameText() << " queue";
    queue_->stop();
    LOG(INFO) << "E-n-d >> Shutting down " << nameText() << " queue";
    if (detached_) {
        if (threads_.empty()) {
            runLeftovers();
        }
        return;
    }
    LOG(INFO) << "Begin >> Waiting for " << nameText() << " threads to finish";
    for (auto& thread : threads_) {
        if (thread->get_id() == std::this_thread::get_id()) {
            // Stopped from one of its own tasks: that worker leaves on its own after the task.
            thread->detach();
        } else if (thread->joinable()) {
            thread->join();
        }
    }
    runLeftovers();  // only when there were no workers to drain the queue
    LOG(INFO) << "E-n-d >> Waiting for " << nameText() << " threads to finish";
    stopped_ = true;
}

void WcomFixedThreadPool::runLeftovers() {
    std::shared_ptr<WcomRunnable> task;
    while (queue_->tryPop(task)) {
        task->run();
        task.reset();
    }
}

void WcomFixedThreadPool::detach() {
    if (stopped_ || detached_) {
        return;
    }
    for (auto& thread : threads_) {
        thread->detach();
    }
    detached_ = true;
}
