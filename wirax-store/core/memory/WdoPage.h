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
// in small pages and no more memory is touched than the block's own. Where the address
// space has room for the block but not for the padding its boundary needs, the block is
// mapped where the system puts it instead.
class WdoPageData {
public:
    static constexpr size_t kAlignFrom = 64 << 10;
    static constexpr size_t kAlignment = 4096;
    static constexpr size_t kHugeFrom = 2 << 20;
    static constexpr size_t kHugeAlignment = 2 << 20;

    // Throws std::bad_alloc when the system refuses the memory.
    explicit WdoPageData(size_t size);
    ~WdoPageData();
    WdoPageData(const WdoPageData&) = delete;
    WdoPageData& operator=(const WdoPageData&) = delete;

    // A new block, or null when the system refuses the memory.
    static std::unique_ptr<WdoPageData> create(size_t size) noexcept;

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
// newest. Any thread; one small lock of its own, taken after the service's lock if at all.
class WdoPageDataPool {
public:
    static constexpr size_t kMaxEntries = 64;
    // Milliseconds of a monotonic clock.
    using Clock = int64_t (*)();

    // The default clock is the system's coarse monotonic one: a block's return is stamped
    // with it, so it has to be cheap.
    explicit WdoPageDataPool(Clock clock = nullptr);

    // A shared reference to `block` that hands it to `pool` (when the pool still exists)
    // once its last holder lets go, whichever holder that is: the page, a reader of its data
    // or the owner who took it. The release of the last reference orders every holder's use
    // of the block before the next page's.
    static std::shared_ptr<WdoPageData> lend(std::unique_ptr<WdoPageData> block,
                                             const std::shared_ptr<WdoPageDataPool>& pool);

    // The kept block of exactly `size` bytes given last, or null.
    std::unique_ptr<WdoPageData> take(int64_t size);
    // Keeps the block when it fits the room (dropping the blocks kept longest as needed);
    // otherwise it is freed.
    void give(std::unique_ptr<WdoPageData> data);
    // The bytes the service can spare for kept blocks now (capacity minus consumed); kept
    // blocks beyond it are freed, the ones kept longest first.
    void setRoom(int64_t room);
    // Frees the blocks given back at least `idleMs` ago and not taken since: memory kept for
    // reuse is not held through an idle stretch, while memory in steady use stays.
    void dropIdle(int64_t idleMs);
    void clear();
    int64_t bytes() const;

private:
    struct Kept {
        std::unique_ptr<WdoPageData> data;
        int64_t givenMs = 0;  // when it was given back, by the pool's clock
    };
    // With the lock held: frees the oldest block. Its memory goes into `freed`, which the
    // caller lets go after the lock.
    void dropOldest(std::vector<std::unique_ptr<WdoPageData>>& freed);

    const Clock clock_;
    mutable std::mutex mutex_;
    std::vector<Kept> kept_;  // oldest first
    int64_t bytes_ = 0;
    int64_t room_ = 0;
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
    // As above, taking its data string from `pool` when one of the size is kept there; the
    // string goes back to the pool when its last holder lets go (WdoPageDataPool::lend).
    WdoPage(uint64_t id, int64_t size, std::shared_ptr<WdoOptions> options, std::shared_ptr<WdoPageDataPool> pool);
    virtual ~WdoPage();

    // The spill path of the options, empty when there is none.
    std::string spillPath() const;

    const uint64_t id;
    const int64_t size;
    int64_t offset = 0;        // bytes written so far
    int64_t lastActiveMs = 0;  // wall-clock ms of the last state change through the service
    STATE state = DEFAULT;
    // Exactly `size` bytes; null after releasePageData, or when the system refused the memory.
    std::shared_ptr<WdoPageData> data;
    const std::shared_ptr<WdoOptions> options;
    std::mutex mutex;
    // Set under `mutex` when the service drops the page. A buffer operation that reached the
    // page just before then sees no page, so nothing is written into a page already spilled.
    bool dropped = false;
};
