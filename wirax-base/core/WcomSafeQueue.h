#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

// A FIFO shared by producers and worker threads, with a stop flag. Everything is guarded by
// one mutex; workers wait on its condition variable.
template <typename T>
class WcomSafeQueue {
public:
    size_t size() {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_.size();
    }

    // Appends the item and wakes one waiting worker, unless the queue is stopped or already
    // holds `maxSize` items (taken as unsigned 32-bit, so a negative bound never refuses).
    // Returns false when the item was not taken.
    bool tryPush(T item, int maxSize) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopped_ || static_cast<uint32_t>(items_.size()) >= static_cast<uint32_t>(maxSize)) {
                return false;
            }
            items_.push_back(std::move(item));
        }
        cond_.notify_one();
        return true;
    }

    // Waits for the next item. Returns false once the queue is stopped and empty; items
    // accepted before the stop are still handed out.
    bool waitPop(T& out) {
        std::unique_lock<std::mutex> lock(mutex_);
        cond_.wait(lock, [this] { return !items_.empty() || stopped_; });
        if (items_.empty()) {
            return false;
        }
        out = std::move(items_.front());
        items_.pop_front();
        return true;
    }

    // Takes the next item without waiting; false when empty.
    bool tryPop(T& out) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (items_.empty()) {
            return false;
        }
        out = std::move(items_.front());
        items_.pop_front();
        return true;
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
        }
        cond_.notify_all();
    }

    bool isStopped() {
        std::lock_guard<std::mutex> lock(mutex_);
        return stopped_;
    }

private:
    std::deque<T> items_;
    bool stopped_ = false;
    std::mutex mutex_;
    std::condition_variable cond_;
};
