#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

// The process-wide pool of curl easy handles. Handles keep their connections between
// transfers; the pool grows 2, 4, 8 ... handles at a time up to maxHandles, and a sender
// waits while every handle is lent. A handle is lent only when no bytes wait on any of its
// kept connections. With maxHandles 0 no connection is kept: each transfer gets a handle of
// its own, cleaned up (its connection closed) when it comes back. Never destroyed, so no
// exit path waits for a lent handle. Any thread.
class CurlHttpPool {
public:
    static CurlHttpPool& getInstance();

    // A handle for one transfer, or nullptr when none can be made.
    void* Acquire();
    // Takes a handle back after its transfer; failed says the transfer ended in an error,
    // after which the handle (and its connections) is replaced by a fresh one.
    void release(void* handle, bool failed);

    void setLimits(int32_t maxHandles, int32_t timeoutMs, int32_t connectTimeoutMs, int32_t idleTimeoutMs);
    // Applies the handle defaults: no signals, TCP_NODELAY, no netrc, time-outs, low-speed
    // window, TLS peer and host verification, and the socket callbacks that let the pool
    // see the handle's connections.
    void applyDefaults(void* handle);

    uint32_t created() const { return created_.load(); }
    size_t idleCount();

    // The sockets of one handle's connections, kept by curl's open and close callbacks.
    // Only the thread holding the handle touches them: curl opens and closes a handle's
    // sockets inside that thread's calls on it.
    struct HandleSockets {
        std::vector<int> fds;
    };

private:
    CurlHttpPool();

    HandleSockets* socketsOf(void* handle);
    // The handle itself when no bytes wait on its connections; else a fresh handle in its
    // place (its connections closed), or, when none can be made, the handle told to
    // connect afresh.
    void* inStep(void* handle);
    // A fresh handle in place of handle, whose connections are closed; handle itself when
    // none can be made. The caller applies the defaults.
    void* renew(void* handle);

    std::vector<void*> idle_;
    // Every handle's sockets; the map is guarded by poolMutex_, an entry by its handle.
    std::unordered_map<void*, std::unique_ptr<HandleSockets>> sockets_;
    std::mutex poolMutex_;
    std::condition_variable available_;
    std::atomic<int32_t> maxHandles_{16};
    std::atomic<int32_t> timeoutMs_{30000};
    std::atomic<int32_t> connectTimeoutMs_{30000};
    std::atomic<int32_t> idleTimeoutMs_{30000};
    std::atomic<uint32_t> created_{0};
    std::mutex createMutex_;
};
