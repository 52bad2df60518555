#pragma once

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "wirax-base/core/WcomTaskRuntime.h"

// An ordered queue of tasks of one stream, run one at a time in submission order on the
// task runtime's workers (a strand). A task that has not started can be cancelled and is
// then skipped. stop() refuses further tasks; those accepted before still run. Queues of
// different streams run in parallel. Any thread may submit, cancel, stop and join. An item is
// released once its task ran or was skipped (T is default-constructible), so a handle kept
// by the item's own owner makes no cycle.
template <class T>
class WcomExecutionQueue : public std::enable_shared_from_this<WcomExecutionQueue<T>> {
public:
    using Execute = std::function<void(T&)>;

    enum class TaskState : int { NotStarted, Running, Done, Cancelled };

    // What submit() hands back: the task's own node, for cancel().
    class TaskHandle {
    public:
        TaskHandle() = default;
        bool empty() const { return !node_; }
        TaskState state() const { return node_ ? node_->state.load(std::memory_order_acquire) : TaskState::Done; }

    private:
        friend class WcomExecutionQueue;
        struct Node {
            explicit Node(T&& item) : item(std::move(item)) {}
            T item;
            std::atomic<TaskState> state{TaskState::NotStarted};
        };
        explicit TaskHandle(std::shared_ptr<Node> node) : node_(std::move(node)) {}
        std::shared_ptr<Node> node_;
    };

    // Results of cancel(), as the stream IO calls report them.
    static constexpr int kCancelled = 0;
    static constexpr int kRunning = 1;
    static constexpr int kExecuted = -1;

    static std::shared_ptr<WcomExecutionQueue> start(Execute execute) {
        return std::shared_ptr<WcomExecutionQueue>(new WcomExecutionQueue(std::move(execute)));
    }

    uint64_t id() const { return id_; }

    // 0 with *handle set when accepted; EINVAL once stopped, EAGAIN when the runtime refuses
    // work. A refused item is not run.
    int submit(T item, TaskHandle* handle = nullptr) {
        auto node = std::make_shared<typename TaskHandle::Node>(std::move(item));
        bool schedule = false;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (stopped_) {
                return EINVAL;
            }
            pending_.push_back(node);
            if (!draining_) {
                draining_ = true;
                schedule = true;
            }
        }
        if (schedule) {
            std::weak_ptr<WcomExecutionQueue> self = this->shared_from_this();
            if (!WcomTaskRuntime::instance().post([self]() {
                    if (auto queue = self.lock()) {
                        queue->drain();
                    }
                })) {
                // No drainer was running, so this item is the only one waiting.
                std::lock_guard<std::mutex> guard(mutex_);
                pending_.clear();
                draining_ = false;
                idle_.notify_all();
                return EAGAIN;
            }
        }
        if (handle) {
            *handle = TaskHandle(std::move(node));
        }
        return 0;
    }

    // kCancelled: the task had not started and never will; kRunning: it runs now;
    // kExecuted: it has run, was cancelled before, or the handle is empty.
    static int cancel(const TaskHandle& handle) {
        if (!handle.node_) {
            return kExecuted;
        }
        TaskState expected = TaskState::NotStarted;
        if (handle.node_->state.compare_exchange_strong(expected, TaskState::Cancelled, std::memory_order_acq_rel)) {
            return kCancelled;
        }
        return expected == TaskState::Running ? kRunning : kExecuted;
    }

    // Refuses further tasks; true for the call that stopped the queue.
    bool stop() {
        std::lock_guard<std::mutex> guard(mutex_);
        const bool first = !stopped_;
        stopped_ = true;
        return first;
    }
    bool isStopped() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return stopped_;
    }

    // Waits until every accepted task has run or been skipped. From a task of this queue
    // it returns EDEADLK at once: the queue cannot wait for itself.
    int join() {
        if (inConsumer()) {
            return EDEADLK;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [this] { return !draining_ && pending_.empty(); });
        return 0;
    }

    // True on the thread that runs this queue's tasks, while it runs them.
    bool inConsumer() const { return current() == this; }

private:
    explicit WcomExecutionQueue(Execute execute)
        : execute_(std::move(execute)), id_(nextId().fetch_add(1, std::memory_order_relaxed)) {}

    static std::atomic<uint64_t>& nextId() {
        static std::atomic<uint64_t> next{1};
        return next;
    }
    static const void*& current() {
        thread_local const void* queue = nullptr;
        return queue;
    }

    void drain() {
        const void* outer = current();
        current() = this;
        for (;;) {
            std::shared_ptr<typename TaskHandle::Node> node;
            {
                std::lock_guard<std::mutex> guard(mutex_);
                if (pending_.empty()) {
                    draining_ = false;
                    idle_.notify_all();
                    break;
                }
                node = std::move(pending_.front());
                pending_.pop_front();
            }
            TaskState expected = TaskState::NotStarted;
            if (node->state.compare_exchange_strong(expected, TaskState::Running, std::memory_order_acq_rel)) {
                try {
                    execute_(node->item);
                } catch (...) {
                    // A task's exception ends that task only.
                }
                node->state.store(TaskState::Done, std::memory_order_release);
            }
            // Handles outlive their task: the item (which may hold its submitter) goes now.
            node->item = T{};
        }
        current() = outer;
    }

    const Execute execute_;
    const uint64_t id_;
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::deque<std::shared_ptr<typename TaskHandle::Node>> pending_;
    bool draining_ = false;
    bool stopped_ = false;
};
