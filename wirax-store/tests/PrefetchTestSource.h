#pragma once

// An in-memory range source for read-ahead tests: a prefetcher over a byte string that
// records every fetch (which range, by which road), with switches for the faults a real
// source has (failed ranges, refused submissions, short pages) and for when its download
// tasks finish, so tests check hit rates, window growth and fallbacks by counts.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "wirax-base/core/WcomFixedThreadPool.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/io/WcomPrefetchMetrics.h"
#include "wirax-store/core/io/WcomPrefetchTask.h"
#include "wirax-store/core/io/WcomPrefetcher.h"
#include "wirax-store/core/memory/WdoIOBuffer.h"

namespace prefetch_testing {

// Bytes that differ at every offset and between sources of different seeds.
inline std::string patternBytes(size_t size, uint32_t seed) {
    std::string data(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        data[i] = static_cast<char>(x >> 24);
    }
    return data;
}

class MemorySource;

// A download of one range; when it runs is up to the source's mode.
class MemoryTask : public WcomPrefetchTask {
public:
    MemoryTask(std::shared_ptr<WdoIOBuffer> buffer, int64_t offset, int64_t length, MemorySource* source,
               std::chrono::milliseconds wait)
        : WcomPrefetchTask(std::move(buffer), offset, length), source_(source), wait_(wait) {}

    void doRun() override;
    std::shared_ptr<WdoIOBuffer> getBuffer(std::shared_ptr<WdoHandleCtx>& ctx,
                                           const std::shared_ptr<WcomPrefetchMetrics>&) override;
    // Runs the download now unless it has run (a lazy task finishes when first waited for).
    void runOnce() {
        std::call_once(ran_, [this] { doRun(); });
    }
    int runs() const { return runs_.load(); }

private:
    friend class MemorySource;
    MemorySource* source_;
    const std::chrono::milliseconds wait_;
    std::once_flag ran_;
    std::atomic<int> runs_{0};
    int code_ = 0;
    std::string message_;
};

class MemorySource : public WcomPrefetcher, public std::enable_shared_from_this<MemorySource> {
public:
    // How submitted tasks finish: at once on submission, when a reader first waits for them
    // (isReady stays false until then), only when the test runs them, or on a pool.
    enum class Mode { Ready, Lazy, Manual, Pool };

    struct Fetch {
        char road;  // 'f' fetch into memory, 'b' bufferFetch, 't' a task's download
        int64_t offset;
        int64_t length;
        bool operator==(const Fetch&) const = default;
        friend std::ostream& operator<<(std::ostream& out, const Fetch& f) {
            return out << f.road << "@" << f.offset << "~" << f.length;
        }
    };

    explicit MemorySource(std::string data, Mode mode = Mode::Ready) : data_(std::move(data)), mode_(mode) {}
    ~MemorySource() {
        if (pool_) {
            pool_->stop();
        }
    }

    const std::string& data() const { return data_; }
    void setMode(Mode mode) { mode_ = mode; }
    Mode mode() const { return mode_.load(); }
    // Fetches by one of `roads` of ranges that start at `offset` fail with 3005.
    void failAt(int64_t offset, std::string roads = "fbt") {
        std::lock_guard<std::mutex> guard(mutex_);
        failing_[offset] = std::move(roads);
    }
    void clearFailures() {
        std::lock_guard<std::mutex> guard(mutex_);
        failing_.clear();
    }
    // Tasks whose start is in this set finish at once whatever the mode.
    void readyAt(int64_t offset) {
        std::lock_guard<std::mutex> guard(mutex_);
        readyAt_.insert(offset);
    }
    void refuseSubmissions(bool refuse) { refuse_ = refuse; }
    // The length of the buffer a task gets, when it should differ from the range's.
    void shortenTaskBuffersTo(int64_t bytes) { shortBuffer_ = bytes; }
    void setTaskWait(std::chrono::milliseconds wait) { taskWait_ = wait; }

    std::vector<Fetch> fetches() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return fetches_;
    }
    int count(char road) const {
        std::lock_guard<std::mutex> guard(mutex_);
        return static_cast<int>(
            std::count_if(fetches_.begin(), fetches_.end(), [road](auto& f) { return f.road == road; }));
    }
    // How often any road fetched bytes overlapping [offset, offset + length).
    int timesFetched(int64_t offset, int64_t length) const {
        std::lock_guard<std::mutex> guard(mutex_);
        return static_cast<int>(std::count_if(fetches_.begin(), fetches_.end(), [&](auto& f) {
            return f.offset < offset + length && offset < f.offset + f.length;
        }));
    }
    int submissions() const { return submissions_.load(); }
    void clearLog() {
        std::lock_guard<std::mutex> guard(mutex_);
        fetches_.clear();
    }
    std::vector<std::shared_ptr<MemoryTask>> tasks() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return tasks_;
    }
    // Runs every task not yet run (Manual mode).
    void runAll() {
        for (auto& task : tasks()) {
            if (!task->isSkip()) {
                task->runOnce();
            }
        }
    }

    void fetch(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* dst,
               const std::shared_ptr<WcomPrefetchMetrics>&) override {
        if (!copyOut(ctx, 'f', offset, length, dst, length)) {
            return;
        }
    }
    void bufferFetch(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length,
                     const std::shared_ptr<WdoIOBuffer>& buffer, const std::shared_ptr<WcomPrefetchMetrics>&) override {
        auto data = buffer->getPageData(ctx);
        if (!ctx->isOk()) {
            return;
        }
        copyOut(ctx, 'b', offset, length, data->data(), static_cast<int64_t>(data->size()));
    }
    std::shared_ptr<WcomPrefetchTask> doSubmitTask(std::shared_ptr<WdoHandleCtx>& ctx,
                                                   const std::shared_ptr<WdoIOBuffer>& buffer, int64_t offset,
                                                   int64_t length,
                                                   const std::shared_ptr<WcomPrefetchMetrics>&) override {
        if (refuse_) {
            ctx->setError(1000, "Too many pending download tasks");
            return nullptr;
        }
        submissions_++;
        auto taskBuffer = buffer;
        if (shortBuffer_ >= 0) {
            auto page = std::make_shared<WdoPage>(0, shortBuffer_, nullptr);
            taskBuffer = std::make_shared<WdoIOBuffer>(page, length, nullptr);
            std::lock_guard<std::mutex> guard(mutex_);
            shortPages_.push_back(page);
        }
        auto task = std::make_shared<MemoryTask>(taskBuffer, offset, length, this, taskWait_);
        bool readyNow = mode_ == Mode::Ready;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            tasks_.push_back(task);
            readyNow = readyNow || readyAt_.contains(offset);
        }
        if (readyNow) {
            task->runOnce();
        } else if (mode_ == Mode::Pool) {
            pool()->submit(std::make_shared<PoolEntry>(task));
        }
        return task;
    }

    // Copies [offset, offset + length) of the data into dst, which holds `room` bytes.
    bool copyOut(std::shared_ptr<WdoHandleCtx>& ctx, char road, int64_t offset, int64_t length, char* dst,
                 int64_t room) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            fetches_.push_back({road, offset, length});
            if (auto it = failing_.find(offset); it != failing_.end() && it->second.find(road) != std::string::npos) {
                ctx->setError(3005, ("injected failure at " + std::to_string(offset)).c_str());
                return false;
            }
        }
        if (offset < 0 || length < 0 || offset + length > static_cast<int64_t>(data_.size()) || length > room) {
            ctx->setError(1000, "range outside the source or the destination");
            return false;
        }
        std::memcpy(dst, data_.data() + offset, static_cast<size_t>(length));
        return true;
    }

private:
    // The pool runs tasks through the skip check of WcomRunnable::run.
    struct PoolEntry : WcomRunnable {
        explicit PoolEntry(std::shared_ptr<MemoryTask> task) : task(std::move(task)) {}
        void doRun() override {
            if (!task->isSkip()) {
                task->runOnce();
            }
        }
        std::shared_ptr<MemoryTask> task;
    };
    std::shared_ptr<WcomFixedThreadPool> pool() {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!pool_) {
            pool_ = std::make_shared<WcomFixedThreadPool>(std::make_shared<std::string>("memory-source"), 4, 1000);
            pool_->start();
        }
        return pool_;
    }

    const std::string data_;
    std::atomic<Mode> mode_;
    mutable std::mutex mutex_;
    std::vector<Fetch> fetches_;
    std::map<int64_t, std::string> failing_;
    std::set<int64_t> readyAt_;
    std::vector<std::shared_ptr<MemoryTask>> tasks_;
    std::vector<std::shared_ptr<WdoPage>> shortPages_;  // the pages of shortened buffers
    std::atomic<bool> refuse_{false};
    std::atomic<int> submissions_{0};
    int64_t shortBuffer_ = -1;
    std::chrono::milliseconds taskWait_{10000};
    std::shared_ptr<WcomFixedThreadPool> pool_;
};

inline void MemoryTask::doRun() {
    runs_++;
    auto ctx = std::make_shared<WdoHandleCtx>();
    if (auto data = pageDataForDownload(ctx)) {
        source_->copyOut(ctx, 't', offset_, length_, data->data(), static_cast<int64_t>(data->size()));
    }
    if (!ctx->isOk()) {
        code_ = ctx->getStatus()->code;
        auto message = ctx->getErrMsg();
        message_ = message ? *message : "";
    }
    markReady();
}

inline std::shared_ptr<WdoIOBuffer> MemoryTask::getBuffer(std::shared_ptr<WdoHandleCtx>& ctx,
                                                          const std::shared_ptr<WcomPrefetchMetrics>&) {
    if (source_->mode() == MemorySource::Mode::Lazy) {
        runOnce();
    }
    if (!waitReady(std::chrono::steady_clock::now() + wait_)) {
        ctx->setError(4117, "Wait for async read task timeout after 10 seconds");
        return nullptr;
    }
    if (code_ != 0) {
        ctx->setError(code_, message_.c_str());
        return nullptr;
    }
    return buffer_;
}

// A sink that keeps every update, for checking what read-ahead reported.
class RecordingSink : public WcomPrefetchMetrics {
public:
    struct Update {
        std::string op;
        int type;
        std::string name;
        double value;
        int level;
    };
    explicit RecordingSink(std::string uuid = "stream-uuid") : uuid_(std::make_shared<std::string>(std::move(uuid))) {}
    void incCounter(WdoMetricsType type, const std::string& name, int32_t value, int32_t level) override {
        add("inc", type, name, value, level);
    }
    void setGauge(WdoMetricsType type, const std::string& name, double value, int32_t level) override {
        add("gauge", type, name, value, level);
    }
    void updateHistogram(WdoMetricsType type, const std::string& name, double value, int32_t level) override {
        add("histogram", type, name, value, level);
    }
    void updateSummary(WdoMetricsType type, const std::string& name, double value, int32_t level) override {
        add("summary", type, name, value, level);
    }
    std::shared_ptr<std::string> getUUID() override { return uuid_; }

    // The sum of the values given to counter `name`.
    double total(const std::string& name) const {
        std::lock_guard<std::mutex> guard(mutex_);
        double sum = 0;
        for (auto& u : updates_) {
            sum += u.name == name ? u.value : 0;
        }
        return sum;
    }
    std::vector<Update> updates() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return updates_;
    }

private:
    void add(const char* op, WdoMetricsType type, const std::string& name, double value, int32_t level) {
        std::lock_guard<std::mutex> guard(mutex_);
        updates_.push_back({op, static_cast<int>(type), name, value, level});
    }
    const std::shared_ptr<std::string> uuid_;
    mutable std::mutex mutex_;
    std::vector<Update> updates_;
};

}  // namespace prefetch_testing
