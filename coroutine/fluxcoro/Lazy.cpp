#include "coroutine/fluxcoro/Lazy.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace fluxcoro::coro::detail {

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
