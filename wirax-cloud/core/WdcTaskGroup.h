#pragma once

#include <tbb/task_group.h>

#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

// The group every task of the project runs in: a tbb::task_group whose hand-offs the thread
// checker sees. The task scheduler library is not built with the checker, so a task going
// from its spawner to a worker, and its end reaching wait(), pass through atomics the
// checker never sees. Here each task is given what its spawner did up to run() (and nothing
// the spawner does after), and wait() is given what every task of the group did; anything
// else two threads share unguarded is still reported. Without the checker it is the plain
// group. Tasks may add tasks to their own group.
class WdcTaskGroup {
public:
    template <typename F>
    void run(F&& body) {
#if defined(__SANITIZE_THREAD__)
        // A deferred task is whole once defer() returns: its body is the last thing built in
        // it, and hands itself over from where it stays to the worker that runs it.
        group_.run(group_.defer(HandedOver<std::decay_t<F>>(this, std::forward<F>(body))));
#else
        group_.run(std::forward<F>(body));
#endif
    }

    void wait() {
#if defined(__SANITIZE_THREAD__)
        const Joined joined{this};
#endif
        group_.wait();
    }

private:
#if defined(__SANITIZE_THREAD__)
    template <typename Body>
    class HandedOver {
    public:
        template <typename B>
        HandedOver(WdcTaskGroup* group, B&& body) : group_(group), body_(std::forward<B>(body)) {}
        HandedOver(HandedOver&& other) : group_(other.group_), body_(std::move(other.body_)) { __tsan_release(this); }
        HandedOver(const HandedOver& other) : group_(other.group_), body_(other.body_) { __tsan_release(this); }
        HandedOver& operator=(const HandedOver&) = delete;

        void operator()() const {
            __tsan_acquire(const_cast<HandedOver*>(this));
            const Finished finished{group_};
            body_();
        }

    private:
        WdcTaskGroup* group_;
        Body body_;
    };
    // A task's end, thrown or returned, is handed to wait(), which takes it however it ends.
    struct Finished {
        WdcTaskGroup* group;
        ~Finished() { __tsan_release(&group->finished_); }
    };
    struct Joined {
        WdcTaskGroup* group;
        ~Joined() { __tsan_acquire(&group->finished_); }
    };
    char finished_ = 0;
#endif
    tbb::task_group group_;
};
