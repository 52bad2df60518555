#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "wirax-store/core/http/WdoHttpBrpcChannel.h"

// The process-wide cache of channels, one per target text. A channel idle for longer than
// idleSeconds is rebuilt at lookup, and a lookup with reset builds a fresh one; building
// is tried retryCount times with blocking waits of retryIntervalMs << i in between, and a
// failed rebuild falls back to the older channel. The map's mutex and an item's mutex are
// never held together. Any thread.
class WdoHttpBrpcChannelPool {
public:
    struct Item {
        int64_t lastUsed = 0;  // seconds since the epoch
        std::mutex mutex;
        std::shared_ptr<WdoHttpBrpcChannel> channel;
    };

    static WdoHttpBrpcChannelPool& getInstance();

    // A ready channel for the target, or nullptr. maxRetry is the caller's own attempt limit.
    // unresolved (if given) gets the resolver's reason when the last build failed on a name
    // that did not resolve.
    std::shared_ptr<WdoHttpBrpcChannel> getChannel(const std::string& target, int64_t maxRetry, bool reset,
                                                   std::string* unresolved = nullptr);

    std::atomic<int64_t> idleSeconds{30};
    std::atomic<int64_t> retryCount{5};
    std::atomic<int64_t> retryIntervalMs{30};

private:
    WdoHttpBrpcChannelPool() = default;

    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<Item>> items_;
};
