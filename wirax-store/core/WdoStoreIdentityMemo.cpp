#include "wirax-store/core/WdoStoreIdentityMemo.h"

#include <utility>

const WdoStoreIdentityMemo::Entry* WdoStoreIdentityMemo::add(Entry& entry) {
    for (auto& slot : slots_) {
        int expected = kFree;
        if (slot.state.compare_exchange_strong(expected, kWriting, std::memory_order_acquire,
                                               std::memory_order_relaxed)) {
            slot.entry = std::move(entry);
            slot.state.store(kWritten, std::memory_order_release);
            return &slot.entry;
        }
    }
    return nullptr;
}
