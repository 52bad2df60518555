#include "wirax-store/core/memory/WdoPage.h"

#include "wirax-store/core/WdoOptions.h"

#include <sys/mman.h>
#include <time.h>

#include <cstdint>
#include <iterator>
#include <new>

namespace {

bool aligned(size_t size) { return size >= WdoPageData::kAlignFrom; }
bool mapped(size_t size) { return size >= WdoPageData::kHugeFrom; }
size_t mappedLength(size_t size) { return (size + WdoPageData::kAlignment - 1) & ~(WdoPageData::kAlignment - 1); }

// A mapping of `size` bytes on a huge page boundary: a reservation long enough to hold an
// aligned run of the block wherever the system places it on its page boundary, whose
// unaligned head and tail are given back at once.
char* mapBytes(size_t size) {
    const size_t length = mappedLength(size);
    const size_t reserved = length + WdoPageData::kHugeAlignment - WdoPageData::kAlignment;
    void* at = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) {
        // No room for the padding (an address-space limit): the block where the system puts
        // it, with the huge pages that fall within it.
        at = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED) {
            throw std::bad_alloc();
        }
        ::madvise(at, length, MADV_HUGEPAGE);
        return static_cast<char*>(at);
    }
    const auto begin = reinterpret_cast<uintptr_t>(at);
    const uintptr_t start = (begin + WdoPageData::kHugeAlignment - 1) & ~(WdoPageData::kHugeAlignment - 1);
    if (start > begin) {
        ::munmap(at, start - begin);
    }
    if (const uintptr_t end = begin + reserved; end > start + length) {
        ::munmap(reinterpret_cast<void*>(start + length), end - (start + length));
    }
    // Only a hint: where huge pages are off, the block is backed by small pages.
    ::madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
    return reinterpret_cast<char*>(start);
}

char* allocateBytes(size_t size) {
    if (mapped(size)) {
        return mapBytes(size);
    }
    // Never a null block, even of 0 bytes: a page with data has a place to point to.
    const size_t n = size > 0 ? size : 1;
    return static_cast<char*>(aligned(size) ? ::operator new (n, std::align_val_t{WdoPageData::kAlignment})
                                            : ::operator new(n));
}

int64_t coarseSteadyMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Hands a lent block back to its pool when the last reference to it goes. The standard
// library runs it after the final release of the count, which every earlier holder's
// release happens before; the pool's lock then carries that order to the next page.
struct HandBack {
    std::weak_ptr<WdoPageDataPool> pool;
    void operator()(WdoPageData* block) const {
        std::unique_ptr<WdoPageData> owned(block);
        if (auto kept = pool.lock()) {
            kept->give(std::move(owned));
        }
    }
};

}  // namespace

WdoPageData::WdoPageData(size_t size) : size_(size), bytes_(allocateBytes(size)) {}

std::unique_ptr<WdoPageData> WdoPageData::create(size_t size) noexcept {
    try {
        return std::make_unique<WdoPageData>(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

WdoPageData::~WdoPageData() {
    if (mapped(size_)) {
        ::munmap(bytes_, mappedLength(size_));
    } else if (aligned(size_)) {
        ::operator delete (bytes_, std::align_val_t{kAlignment});
    } else {
        ::operator delete(bytes_);
    }
}

WdoPage::WdoPage(uint64_t pageId, int64_t pageSize, std::shared_ptr<WdoOptions> pageOptions)
    : WdoPage(pageId, pageSize, std::move(pageOptions), nullptr) {}

WdoPage::WdoPage(uint64_t pageId, int64_t pageSize, std::shared_ptr<WdoOptions> pageOptions,
                 std::shared_ptr<WdoPageDataPool> pool)
    : id(pageId), size(pageSize), options(std::move(pageOptions)) {
    std::unique_ptr<WdoPageData> block = pool ? pool->take(size) : nullptr;
    if (!block) {
        // Pages may be as large as the pool: no fill pass over memory the owner overwrites.
        block = WdoPageData::create(static_cast<size_t>(size > 0 ? size : 0));
    }
    if (block) {
        data = pool ? WdoPageDataPool::lend(std::move(block), pool) : std::shared_ptr<WdoPageData>(std::move(block));
    }
    const int32_t initial = options ? options->getInt32(WDO_IO_BUFFER_INIT_STATE, -1) : -1;
    if (initial > 0) {
        const auto narrowed = static_cast<int8_t>(initial);
        state = narrowed >= 1 && narrowed <= 10 ? static_cast<STATE>(narrowed) : RELEASED;
    }
}

std::string WdoPage::spillPath() const {
    return options ? options->getString(WDO_IO_BUFFER_FLUSH_LOCAL_PATH, "") : std::string();
}

WdoPage::~WdoPage() = default;

WdoPageDataPool::WdoPageDataPool(Clock clock) : clock_(clock ? clock : coarseSteadyMs) {}

std::shared_ptr<WdoPageData> WdoPageDataPool::lend(std::unique_ptr<WdoPageData> block,
                                                   const std::shared_ptr<WdoPageDataPool>& pool) {
    return std::shared_ptr<WdoPageData>(block.release(), HandBack{pool});
}

std::unique_ptr<WdoPageData> WdoPageDataPool::take(int64_t size) {
    std::lock_guard<std::mutex> guard(mutex_);
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
        if (static_cast<int64_t>(it->data->size()) == size) {
            auto data = std::move(it->data);
            kept_.erase(std::next(it).base());
            bytes_ -= size;
            return data;
        }
    }
    return nullptr;
}

void WdoPageDataPool::dropOldest(std::vector<std::unique_ptr<WdoPageData>>& freed) {
    bytes_ -= static_cast<int64_t>(kept_.front().data->size());
    freed.push_back(std::move(kept_.front().data));
    kept_.erase(kept_.begin());
}

void WdoPageDataPool::give(std::unique_ptr<WdoPageData> data) {
    if (!data) {
        return;
    }
    const auto size = static_cast<int64_t>(data->size());
    const int64_t now = clock_();
    std::vector<std::unique_ptr<WdoPageData>> freed;  // freed after the lock
    std::lock_guard<std::mutex> guard(mutex_);
    if (size == 0 || size > room_) {
        freed.push_back(std::move(data));
        return;
    }
    while (!kept_.empty() && (kept_.size() >= kMaxEntries || bytes_ + size > room_)) {
        dropOldest(freed);
    }
    bytes_ += size;
    kept_.push_back({std::move(data), now});
}

void WdoPageDataPool::setRoom(int64_t room) {
    std::vector<std::unique_ptr<WdoPageData>> freed;
    std::lock_guard<std::mutex> guard(mutex_);
    room_ = room;
    while (bytes_ > room_ && !kept_.empty()) {
        dropOldest(freed);
    }
}

void WdoPageDataPool::dropIdle(int64_t idleMs) {
    std::vector<Kept> idle;
    const int64_t now = clock_();
    std::lock_guard<std::mutex> guard(mutex_);
    // Blocks given back from several threads may be stamped slightly out of order: test them all.
    for (auto it = kept_.begin(); it != kept_.end();) {
        if (now - it->givenMs >= idleMs) {
            bytes_ -= static_cast<int64_t>(it->data->size());
            idle.push_back(std::move(*it));
            it = kept_.erase(it);
        } else {
            ++it;
        }
    }
}

void WdoPageDataPool::clear() {
    std::vector<Kept> dropped;
    std::lock_guard<std::mutex> guard(mutex_);
    dropped.swap(kept_);
    bytes_ = 0;
}

int64_t WdoPageDataPool::bytes() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return bytes_;
}
