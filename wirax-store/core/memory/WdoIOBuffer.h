#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class WdoHandleCtx;
class WdoOptions;

// Page option keys an owner passes to WdoIOBufferService::acquire.
// The page's initial state (an integer; its meaning belongs to the buffer service).
inline constexpr const char* WDO_IO_BUFFER_INIT_STATE = "WDO_IO_BUFFER_INIT_STATE";
// The local file into which eviction spills the page, and from which recoveryFromLocal
// brings it back.
inline constexpr const char* WDO_IO_BUFFER_FLUSH_LOCAL_PATH = "WDO_IO_BUFFER_FLUSH_LOCAL_PATH";

// One pooled IO page of fixed capacity that its owner fills by appending. The buffer
// service may spill the page to the local file named in its options; until
// recoveryFromLocal brings it back, writes and reads of the page fail with 1000. Every
// operation takes the buffer's mutex, so owner and service may act from different threads.
class WdoIOBuffer {
public:
    WdoIOBuffer(int64_t capacity, int32_t state, std::shared_ptr<WdoOptions> options);

    // Appends n bytes and returns n. The page gone: 1000 "page is null", -1. Bytes that
    // do not fit: an error line, 4120 "Writing to buffer exceeds boundary", -1, and
    // nothing stored.
    int64_t write(std::shared_ptr<WdoHandleCtx>& ctx, const char* data, int64_t n);
    // Reads the spill file back into the page and removes the file. The file must be a
    // regular file (links are not followed) no longer than the capacity.
    void recoveryFromLocal(std::shared_ptr<WdoHandleCtx>& ctx);
    // Writes the page to the spill file (created new, owner-only, never through a link)
    // and drops it from memory. The buffer service's eviction step.
    bool spillToLocal(std::shared_ptr<WdoHandleCtx>& ctx);

    // The page's bytes; empty with 1000 in the context while the page is spilled.
    std::shared_ptr<std::string> getPageData(std::shared_ptr<WdoHandleCtx>& ctx);
    std::shared_ptr<WdoOptions> getOptions() const { return options_; }
    int64_t getLength() const { return capacity_; }
    int32_t getState() const;
    void setState(int32_t state);

private:
    std::string spillPath() const;

    mutable std::mutex mutex_;
    const int64_t capacity_;
    int32_t state_;
    std::shared_ptr<WdoOptions> options_;
    std::shared_ptr<std::string> data_;  // null while spilled
};
