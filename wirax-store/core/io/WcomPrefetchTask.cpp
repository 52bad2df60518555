/*
 * Hands a download the page memory it writes to and lets others wait for its end. The runner gets
 * its page from pageDataForDownload, fills it and calls markReady; waitReady returns as soon as
 * that flag is set, or at the deadline.
 */
#include "wirax-store/core/io/WcomPrefetchTask.h"

#include <string>

#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/memory/WdoIOBuffer.h"

WcomPrefetchTask::WcomPrefetchTask(std::shared_ptr<WdoIOBuffer> buffer, int64_t offset, int64_t length)
    : buffer_(std::move(buffer)), offset_(offset), length_(length) {}

bool WcomPrefetchTask::waitReady(std::chrono::steady_clock::time_point deadline) {
    if (isReady()) {
        return true;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    readyChanged_.wait_until(lock, deadline, [this] { return ready_.load(std::memory_order_acquire); });
    return isReady();
}

void WcomPrefetchTask::markReady() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ready_.store(true, std::memory_order_release);
    }
    // Notifying after the mutex is released lets a woken waiter take it at once.
    readyChanged_.notify_all();
}

std::shared_ptr<WdoPageData> WcomPrefetchTask::pageDataForDownload(std::shared_ptr<WdoHandleCtx>& ctx) {
    if (!buffer_) {
        ctx->setError(1000, "page is null when get buffer");
        return nullptr;
    }
    auto data = buffer_->getPageData(ctx);
    if (!ctx->isOk() || !data) {
        // A null page may come without an error, so one is set here and null is always explained
        // in ctx.
        if (ctx->isOk()) {
            ctx->setError(1000, "pageData is null");
        }
        return nullptr;
    }
    if (length_ < 0 || static_cast<int64_t>(data->size()) < length_) {
        ctx->setError(
            WdoCode::IOError,
            ("buffer length is " + std::to_string(data->size()) + " expected " + std::to_string(length_)).c_str());
        return nullptr;
    }
    return data;
}
