#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

// One curl transport's pool of curl easy handles, under that transport's own limits: no
// other client's setting changes what this pool lends or what its senders wait on. Handles
// keep their connections between transfers; the pool grows 2, 4, 8 ... handles at a time up
// to maxHandles, and a sender waits while every handle is lent, no longer than its time-out.
// Waiters are served in the order they came: a handle that comes back (or is made) goes to the
// first of them, never to a sender that asks after them, the one that gave it back included.
// A handle is lent only when no bytes wait on any of its kept connections. With maxHandles
// 0 (or less) no connection is kept: each transfer gets a handle of its own, cleaned up (its
// connection closed) when it comes back, and nobody waits. The pool outlives every transfer
// of its owner, which destroys it with its idle handles. Any thread.
class CurlHttpPool {
public:
    CurlHttpPool(int32_t maxHandles, int32_t timeoutMs, int32_t connectTimeoutMs, int32_t idleTimeoutMs);
    ~CurlHttpPool();
    CurlHttpPool(const CurlHttpPool&) = delete;
    CurlHttpPool& operator=(const CurlHttpPool&) = delete;

    // What Acquire found.
    enum class Outcome { Lent, TimedOut, NoHandle };
    struct Lending {
        void* handle = nullptr;  // set when lent
        Outcome outcome = Outcome::NoHandle;
    };
    // A handle for one transfer. While every handle is lent the caller waits for one to come
    // back, at most `wait` when it is positive (TimedOut after it); NoHandle when none can
    // be made.
    Lending Acquire(std::chrono::milliseconds wait);
    // Takes a handle back after its transfer; failed says the transfer ended in an error,
    // after which the handle (and its connections) is replaced by a fresh one.
    void release(void* handle, bool failed);

    // Applies the handle defaults: no signals, TCP_NODELAY, no netrc, time-outs, low-speed
    // window, TLS peer and host verification, and the socket callbacks that let the pool
    // see the handle's connections.
    void applyDefaults(void* handle);

    int32_t maxHandles() const { return maxHandles_; }
    uint32_t created();
    size_t idleCount();
    // How many senders wait for a handle now.
    size_t waitingCount();

    // The sockets of one handle's connections, kept by curl's open and close callbacks.
    // Only the thread holding the handle touches them: curl opens and closes a handle's
    // sockets inside that thread's calls on it.
    struct HandleSockets {
        std::vector<int> fds;
    };

private:
    HandleSockets* socketsOf(void* handle);
    // The handle itself when no bytes wait on its connections; else a fresh handle in its
    // place (its connections closed), or, when none can be made, the handle told to
    // connect afresh.
    void* inStep(void* handle);
    // A fresh handle in place of handle, whose connections are closed; handle itself when
    // none can be made. The caller applies the defaults.
    void* renew(void* handle);
    // Makes handles up to the limit, 2, 4, 8 ... at a time, each offered to the waiters.
    void grow();
    // One sender waiting for a handle; the handle is set when one is handed to it.
    struct Waiter {
        void* handle = nullptr;
    };
    // Hands a handle to the first waiter, or puts it in the idle list when nobody waits.
    // Called with poolMutex_ held.
    void offerLocked(void* handle);

    const int32_t maxHandles_;
    const int32_t timeoutMs_;
    const int32_t connectTimeoutMs_;
    const int32_t idleTimeoutMs_;
    std::vector<void*> idle_;
    std::deque<Waiter*> waiters_;  // in the order they came; guarded by poolMutex_
    // Every handle's sockets; the map is guarded by poolMutex_, an entry by its handle.
    std::unordered_map<void*, std::unique_ptr<HandleSockets>> sockets_;
    std::mutex poolMutex_;
    std::condition_variable available_;
    uint32_t created_ = 0;  // guarded by poolMutex_
    std::mutex createMutex_;
};
