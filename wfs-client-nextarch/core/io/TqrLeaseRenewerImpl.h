#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "wfs-client-nextarch/core/io/WfsLeaseRenewer.h"

class WfsLeaseRenewerInfo;
class WfsStoreContext;

// The lease renewer. One registry entry per file-system store (its store context), so two
// stores that share a client name never end each other's renewal. The registry mutex guards
// the registry, the stores' open-stream counters and the thread's start and end; it is never
// held while a renewal is on the network, so opening and closing streams never wait for the
// service. An entry leaves the registry only when its store has no open output stream left;
// a failed renewal keeps it and is retried after the retry interval. The thread ends as
// soon as the last entry leaves, not at the end of its interval.
class TqrLeaseRenewerImpl : public WfsLeaseRenewer {
public:
    static constexpr int32_t kDefaultIntervalMs = 60000;
    static constexpr int32_t kDefaultRetryIntervalMs = 5000;

    TqrLeaseRenewerImpl() = default;
    ~TqrLeaseRenewerImpl() override;

    void StartRenew(const std::shared_ptr<WfsStoreSystem>& fs, const std::shared_ptr<WfsHttpOptions>& options) override;
    void StopRenew(const std::shared_ptr<WfsStoreSystem>& fs) override;
    void interruptAndJoin() override;

    int32_t getInterval() const { return interval_.load(); }
    void setInterval(int32_t milliseconds) { interval_.store(milliseconds); }
    // How soon a pass with a failed renewal is followed by the next; never later than the interval.
    int32_t getRetryInterval() const { return retryInterval_.load(); }
    void setRetryInterval(int32_t milliseconds) { retryInterval_.store(milliseconds); }
    // Whether the renewer thread runs, and how many file systems it keeps.
    bool isRunning() const { return !stop_.load(); }
    size_t registered();

private:
    void renewer();

    std::atomic<bool> stop_{true};
    std::condition_variable wakeUp_;
    std::atomic<int32_t> interval_{kDefaultIntervalMs};
    std::atomic<int32_t> retryInterval_{kDefaultRetryIntervalMs};
    std::mutex mutex_;
    std::map<const WfsStoreContext*, std::shared_ptr<WfsLeaseRenewerInfo>> registry_;
    std::thread thread_;
};
