#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "coroutine/fluxcoro/Executor.h"

// One worker thread draining a queue; enough executor for runtime tests without asio.
class SimpleThreadExecutor : public fluxcoro::Executor {
public:
    SimpleThreadExecutor() : worker_([this] { loop(); }) {}
    ~SimpleThreadExecutor() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        cond_.notify_all();
        worker_.join();
    }

    using Executor::schedule;
    bool schedule(Func func) override {
        // Notify under the lock: a delayed-schedule thread's last touch of this executor is
        // the unlock, after which the executor may go.
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(func));
        ++scheduled_;
        cond_.notify_all();
        return true;
    }
    bool currentThreadInExecutor() const override { return std::this_thread::get_id() == worker_.get_id(); }
    int scheduledCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        return scheduled_;
    }

private:
    void loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            cond_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) {
                return;
            }
            auto f = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            f();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable cond_;
    std::deque<Func> queue_;
    bool stopping_ = false;
    int scheduled_ = 0;
    std::thread worker_;
};
