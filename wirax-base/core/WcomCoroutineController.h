#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "coroutine/fluxcoro/Lazy.h"

// Admission control for coroutine transfers: counts the transfers in flight, skips a
// download beyond its limit (plus a margin of 10) and holds an upload back while its own
// file has uploads in flight and the limit is reached. Any thread may call it. Every started
// transfer counts as finished when its task ends, normally or with an exception.
class WcomCoroutineController {
public:
    // Per-file state shared by the uploads of one file.
    struct FileLevelController {
        std::mutex mutex;
        std::condition_variable cond;
        std::atomic<int32_t> pending{0};
    };

    WcomCoroutineController() = default;
    WcomCoroutineController(const WcomCoroutineController&) = delete;
    WcomCoroutineController& operator=(const WcomCoroutineController&) = delete;

    // True when the task was started; false when skipped (the task stays with the caller).
    bool download(fluxcoro::coro::Lazy<void>&& task, std::shared_ptr<void> keepAlive);
    // Always starts the task, possibly after waiting for an upload of the same file.
    void upload(fluxcoro::coro::Lazy<void>&& task, std::shared_ptr<void> keepAlive,
                std::shared_ptr<FileLevelController> fileController);

    int64_t getPendingCount() const noexcept { return pending_.load(); }
    int64_t getLimit() const noexcept { return limit_.load(); }
    void setLimit(int64_t limit) noexcept { limit_.store(limit); }

private:
    std::atomic<int64_t> pending_{0};
    std::atomic<int64_t> limit_{1000};
};
