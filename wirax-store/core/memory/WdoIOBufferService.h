#pragma once

#include <cstdint>
#include <memory>

class WdoHandleCtx;
class WdoIOBuffer;
class WdoOptions;

// The process-wide IO buffer service as far as the local output stream needs it: pooled
// pages of a requested size, with a page state the owner moves along. Any thread.
class WdoIOBufferService {
public:
    static constexpr int64_t kDefaultCapacity = 1LL << 30;

    explicit WdoIOBufferService(int64_t capacity = kDefaultCapacity) : capacity_(capacity) {}

    // A page of `size` bytes with the options' WDO_IO_BUFFER_INIT_STATE (0 when absent).
    // A size below 0 or beyond the capacity: 1009 "memory not enough for acquire" and null.
    std::shared_ptr<WdoIOBuffer> acquire(std::shared_ptr<WdoHandleCtx>& ctx, int64_t size,
                                         const std::shared_ptr<WdoOptions>& options);
    // Moves the buffer's page to `state`; a null buffer changes nothing.
    void updateState(std::shared_ptr<WdoHandleCtx>& ctx, const std::shared_ptr<WdoIOBuffer>& buffer, int32_t state,
                     const std::shared_ptr<WdoOptions>& options);
    // Spills the page to its local file, as eviction does under memory pressure.
    bool evict(std::shared_ptr<WdoHandleCtx>& ctx, const std::shared_ptr<WdoIOBuffer>& buffer);

    int64_t getCapacity() const { return capacity_; }

private:
    const int64_t capacity_;
};
