/*
 * Keeps built channels by target text and decides at each lookup whether to reuse, rebuild or fall
 * back. A lookup finds or replaces the target's item under the map's mutex, then does the slow
 * work under the item's own, so callers of one target share a build while other targets go on.
 */
#include "wirax-store/core/http/WdoHttpBrpcChannelPool.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoStrUtil.h"

// Allocated once and not deleted, so a thread still sending while the process exits does not meet
// a destroyed pool.
WdoHttpBrpcChannelPool& WdoHttpBrpcChannelPool::getInstance() {
    static WdoHttpBrpcChannelPool* pool = new WdoHttpBrpcChannelPool();
    return *pool;
}

std::shared_ptr<WdoHttpBrpcChannel> WdoHttpBrpcChannelPool::getChannel(const std::string& target, int64_t maxRetry,
                                                                       bool reset, std::string* unresolved) {
    const int64_t now = static_cast<int64_t>(time(nullptr));
    std::shared_ptr<Item> item;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto& slot = items_[target];
        if (reset || !slot) {
            // A reset puts in a new item instead of clearing the old one: a thread still working
            // on the old item keeps it through its shared_ptr, and the new item has no older
            // channel to fall back on.
            slot = std::make_shared<Item>();
        }
        item = slot;
    }
    std::lock_guard<std::mutex> guard(item->mutex);
    // The clock was read before the wait for this lock, so after another thread's build the
    // difference can be zero or negative, which counts as fresh.
    if (item->channel && now - item->lastUsed <= idleSeconds.load()) {
        item->lastUsed = now;
        return item->channel;
    }
    // A retry count of 0 or 1 is one attempt, as on every transport: never none.
    const int64_t attempts = std::max<int64_t>(1, std::min(maxRetry, retryCount.load()));
    std::vector<std::string> pieces;
    auto split = WdoStrUtil::splitString(target, ",");
    const bool https = WdoStrUtil::startsWith(target.c_str(), "https");
    for (const auto& piece : *split) {
        std::string text = piece ? *piece : std::string();
        if (https ? !WdoStrUtil::startsWith(text.c_str(), "https") : !WdoStrUtil::startsWith(text.c_str(), "http")) {
            text = (https ? "https://" : "http://") + text;
        }
        pieces.push_back(std::move(text));
    }
    for (int64_t i = 0;; ++i) {
        VLOG(99) << "Create channel for " << target;
        auto channel = WdoHttpBrpcChannel::create(pieces, unresolved);
        if (!channel) {
            VLOG(99) << "No valid sub channel for " << target;
        }
        if (channel) {
            item->channel = channel;
            item->lastUsed = now;
            return channel;
        }
        if (item->channel) {
            VLOG(99) << "Channel init failed " << target << " and reuse the cached one.";
            item->lastUsed = now;
            return item->channel;
        }
        if (i + 1 >= attempts) {
            return nullptr;
        }
        const int64_t shift = std::min<int64_t>(i, 30);
        // With an interval of 30 and five attempts the waits are 30, 60, 120 and 240 ms. The
        // item's mutex stays held meanwhile, so other callers using this item wait too.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max<int64_t>(retryIntervalMs.load(), 0) << shift));
    }
}
