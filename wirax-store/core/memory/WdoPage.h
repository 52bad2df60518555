#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class WdoOptions;

// The memory of one page: `size` bytes, not cleared (the owner overwrites them), fixed for
// its life. A block of kAlignFrom bytes or more starts on a 4 KiB boundary: a body received
// into a page is copied there by the kernel from the server's buffers, which for a server
// sending from its page cache lie at the same offsets within 4 KiB pages as the range's
// bytes. With the allocator's placement of blocks this large (16 bytes past a boundary)
// each destination sat a few bytes past its source within a page, the case in which the
// processor's string copy stalls every load on the stores just made: a sequential read
// into reused pages spent nearly twice the CPU of one into aligned pages.
// A block of kHugeFrom bytes or more is a mapping of its own on a kHugeAlignment boundary,
// asked to be backed by huge pages where the system allows them on request: the first
// touch of a 4 MiB read-ahead piece then costs 2 page faults instead of 1,024. Its length
// is the size rounded up to 4 KiB, so a size that is not a whole number of huge pages ends
// in small pages and no more memory is touched than the block's own.
class WdoPageData {
public:
    static constexpr size_t kAlignFrom = 64 << 10;
    static constexpr size_t kAlignment = 4096;
    static constexpr size_t kHugeFrom = 2 << 20;
    static constexpr size_t kHugeAlignment = 2 << 20;

    explicit WdoPageData(size_t size);
    ~WdoPageData();
    WdoPageData(const WdoPageData&) = delete;
    WdoPageData& operator=(const WdoPageData&) = delete;

    char* data() { return bytes_; }
    const char* data() const { return bytes_; }
    size_t size() const { return size_; }
    std::string_view view() const { return {bytes_, size_}; }

private:
    const size_t size_;
    char* const bytes_;
};

// The data blocks of dropped pages, kept for the next page of the same size so that a
// steady stream of acquires and releases reuses memory instead of allocating and freeing
// it each time (freed memory of that size goes back to the system, and the next page of it
// is mapped and zero-filled afresh, a page fault per 4 KiB). It keeps at most kMaxEntries
// blocks, enough for a read-ahead window of the largest download pieces in flight (256 MiB
// in 4 MiB pieces) with the pieces a reader has moved past, and never more bytes than the
// room the service leaves below its capacity (setRoom), so pooled and idle memory together
// stay within the capacity. When it is full, the block kept longest makes way for the
// newest. Any thread; one small lock of its own.
class WdoPageDataPool {
public:
    static constexpr size_t kMaxEntries = 64;

    // The kept block of exactly `size` bytes given last, or null.
    std::shared_ptr<WdoPageData> take(int64_t size);
    // Keeps the block when it has no other holder and fits the room (dropping the blocks
    // kept longest as needed); otherwise it is freed.
    void give(std::shared_ptr<WdoPageData> data);
    // The bytes the service can spare for kept blocks now (capacity minus consumed).
    void setRoom(int64_t room);
    // Frees the blocks no one has given back since the previous call: memory kept for
    // reuse is not held through an idle stretch, while memory in steady use stays.
    void dropIdle();
    void clear();
    int64_t bytes() const;

private:
    struct Kept {
        std::shared_ptr<WdoPageData> data;
        uint64_t round = 0;  // the dropIdle round in which it was given back
    };
    // With the lock held: frees the oldest block. Its memory goes into `freed`, which the
    // caller lets go after the lock.
    void dropOldest(std::vector<std::shared_ptr<WdoPageData>>& freed);

    mutable std::mutex mutex_;
    std::vector<Kept> kept_;  // oldest first
    int64_t bytes_ = 0;
    int64_t room_ = 0;
    uint64_t round_ = 0;
};

// Page option keys an owner passes to WdoIOBufferService::acquire.
// The page's initial state (an integer, see WdoPage::STATE).
inline constexpr const char* WDO_IO_BUFFER_INIT_STATE = "WDO_IO_BUFFER_INIT_STATE";
// The local file into which eviction spills a written page, and from which
// WdoIOBuffer::recoveryFromLocal brings it back.
inline constexpr const char* WDO_IO_BUFFER_FLUSH_LOCAL_PATH = "WDO_IO_BUFFER_FLUSH_LOCAL_PATH";

// One block of pooled IO memory, owned by the IO buffer service, which indexes it by id and
// by state. Users reach it only through a WdoIOBuffer. The fields are plain; `mutex`
// guards offset, data, state and lastActiveMs and is taken by the buffer's operations and
// by the service alike, so a spill never sees half of a write nor misses a later one.
class WdoPage {
public:
    enum STATE : int8_t {
        RELEASED = 0,    // the last buffer is gone; the service reclaims the page at once
        DEFAULT = 1,     // new page without an initial state (prefetch pages)
        WRITE_OPEN = 2,  // a writer's block page, just opened
        RESERVED_3 = 3,
        RESERVED_4 = 4,
        PREFETCHED = 5,  // filled by a synchronous prefetch, kept for later reads
        WRITTEN = 6,     // a writer's block page with data and a spill path; spilled before eviction
        RESERVED_7 = 7,
        RESERVED_8 = 8,
        READING = 9,     // being filled by a read; never evicted
        UPLOADING = 10,  // holds data to upload; never evicted
    };

    // The data string is sized without clearing it. The initial state is the options'
    // WDO_IO_BUFFER_INIT_STATE: absent or not above 0 gives DEFAULT; otherwise its low
    // byte when that is 1 to 10, else RELEASED.
    WdoPage(uint64_t id, int64_t size, std::shared_ptr<WdoOptions> options);
    // As above, taking its data string from `pool` when one of the size is kept there, and
    // handing the string back to it when the page goes away and nothing else holds the string.
    WdoPage(uint64_t id, int64_t size, std::shared_ptr<WdoOptions> options, std::shared_ptr<WdoPageDataPool> pool);
    virtual ~WdoPage();

    // The spill path of the options, empty when there is none.
    std::string spillPath() const;

    const uint64_t id;
    const int64_t size;
    int64_t offset = 0;        // bytes written so far
    int64_t lastActiveMs = 0;  // wall-clock ms of the last state change through the service
    STATE state = DEFAULT;
    std::shared_ptr<WdoPageData> data;  // exactly `size` bytes; null after releasePageData
    const std::shared_ptr<WdoOptions> options;
    std::mutex mutex;
    // Set under `mutex` when the service drops the page. A buffer operation that reached the
    // page just before then sees no page, so nothing is written into a page already spilled.
    bool dropped = false;

private:
    const std::weak_ptr<WdoPageDataPool> pool_;
};
