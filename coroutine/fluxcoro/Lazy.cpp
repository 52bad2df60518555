#include "coroutine/fluxcoro/Lazy.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace fluxcoro::coro::detail {

namespace {

constexpr std::size_t kFrameStep = 64;
constexpr std::size_t kFrameClasses = kMaxCachedFrame / kFrameStep;
constexpr unsigned kFramesPerClass = 4;
constexpr std::size_t kCachedBytesPerThread = 32 * 1024;

// Trivially destructible, so that it can still be read (as closed) after the thread's
// closer has run, by frames freed in later thread-exit destructors.
struct FrameCache {
    void* heads[kFrameClasses];
    unsigned counts[kFrameClasses];
    std::size_t bytes;
    bool registered;
    bool closed;
};
thread_local constinit FrameCache frameCache{};

// Frees what the thread keeps when it ends; frames freed after that go back to the heap.
struct FrameCacheCloser {
    ~FrameCacheCloser() {
        auto& cache = frameCache;
        cache.closed = true;
        for (std::size_t i = 0; i < kFrameClasses; ++i) {
            while (void* frame = cache.heads[i]) {
                cache.heads[i] = *static_cast<void**>(frame);
                ::operator delete(frame);
            }
            cache.counts[i] = 0;
        }
        cache.bytes = 0;
    }
};

// The class of a frame of `size` bytes (its blocks are (class + 1) * kFrameStep bytes).
constexpr std::size_t frameClass(std::size_t size) noexcept { return (size - 1) / kFrameStep; }

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// Every frame comes from the heap, so that a use after its end is still found.
void* allocateFrame(std::size_t size) noexcept { return ::operator new(size, std::nothrow); }
void freeFrame(void* frame, std::size_t) noexcept { ::operator delete(frame); }
#else
void* allocateFrame(std::size_t size) noexcept {
    if (size == 0 || size > kMaxCachedFrame) {
        return ::operator new(size, std::nothrow);
    }
    const std::size_t index = frameClass(size);
    auto& cache = frameCache;
    if (void* frame = cache.heads[index]) {
        cache.heads[index] = *static_cast<void**>(frame);
        --cache.counts[index];
        cache.bytes -= (index + 1) * kFrameStep;
        return frame;
    }
    // The whole class's size, so that the block can serve any later frame of its class.
    return ::operator new((index + 1) * kFrameStep, std::nothrow);
}

void freeFrame(void* frame, std::size_t size) noexcept {
    if (frame == nullptr) {
        return;
    }
    auto& cache = frameCache;
    if (size == 0 || size > kMaxCachedFrame || cache.closed) {
        ::operator delete(frame);
        return;
    }
    const std::size_t index = frameClass(size);
    const std::size_t bytes = (index + 1) * kFrameStep;
    if (cache.counts[index] >= kFramesPerClass || cache.bytes + bytes > kCachedBytesPerThread) {
        ::operator delete(frame);
        return;
    }
    if (!cache.registered) {
        cache.registered = true;
        thread_local FrameCacheCloser closer;
        (void)closer;
    }
    *static_cast<void**>(frame) = cache.heads[index];
    cache.heads[index] = frame;
    ++cache.counts[index];
    cache.bytes += bytes;
}
#endif

void abandonFrame([[maybe_unused]] void* frame) noexcept {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_ignore_object(frame);
#endif
}

}  // namespace fluxcoro::coro::detail

#include "coroutine/fluxcoro/SyncAwait.h"

namespace fluxcoro::coro::detail {
int& syncAwaitDepth() noexcept {
    thread_local int depth = 0;
    return depth;
}
}  // namespace fluxcoro::coro::detail
