#pragma once

// An in-memory range source for positioned-reader tests: a byte string that records every
// fill, with switches for the faults real sources have (a failure after some bytes, a short
// count without a failure, a count larger than asked) and for a length that grows on refresh.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/io/WcomRangeSource.h"

namespace range_testing {

class MemoryRangeSource : public WcomRangeSource {
public:
    explicit MemoryRangeSource(std::string data) : data_(std::move(data)), known_(static_cast<int64_t>(data_.size())) {}

    // Fills from `offset` on place only `placed` bytes and fail with 3005 (or, with
    // failureCode 0, return the short count and leave ctx clean); -1 switches it off.
    int64_t failAt = -1;
    int64_t placed = 0;
    int failureCode = 3005;
    // Added to the count of every fill (a source that claims more than it was asked).
    int64_t countSkew = 0;

    // Only the first `known` bytes are visible until a refresh reveals the rest.
    void hideTail(int64_t known) { known_ = known; }

    int64_t fillRange(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* buffer) override {
        {
            std::lock_guard guard(mutex_);
            fills_.emplace_back(offset, length);
        }
        if (offset < 0 || length < 0 || offset + length > static_cast<int64_t>(data_.size())) {
            ctx->setError(1000, "fill outside the source");
            return 0;
        }
        if (failAt >= offset && failAt < offset + length) {
            int64_t n = std::min(placed, length);
            std::memcpy(buffer, data_.data() + offset, static_cast<size_t>(n));
            if (failureCode != 0) {
                ctx->setError(failureCode, "injected read failure");
            }
            return n;
        }
        std::memcpy(buffer, data_.data() + offset, static_cast<size_t>(length));
        return length + countSkew;
    }
    int64_t length(std::shared_ptr<WdoHandleCtx>&) override { return known_.load(); }
    int64_t refreshLength(std::shared_ptr<WdoHandleCtx>&) override {
        ++refreshes_;
        known_ = static_cast<int64_t>(data_.size());
        return known_.load();
    }

    std::vector<std::pair<int64_t, int64_t>> fills() {
        std::lock_guard guard(mutex_);
        return fills_;
    }
    int refreshes() const { return refreshes_.load(); }
    const std::string& data() const { return data_; }

private:
    const std::string data_;
    std::atomic<int64_t> known_;
    std::atomic<int> refreshes_{0};
    std::mutex mutex_;
    std::vector<std::pair<int64_t, int64_t>> fills_;
};

}  // namespace range_testing
