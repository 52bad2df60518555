#include "wirax-store/core/WdoStoreIdentityMemo.h"

WdoStoreIdentityMemo::~WdoStoreIdentityMemo() {
    for (auto& slot : slots_) {
        delete slot.load(std::memory_order_acquire);
    }
}

bool WdoStoreIdentityMemo::add(std::unique_ptr<Entry>& entry) {
    for (auto& slot : slots_) {
        const Entry* expected = nullptr;
        if (slot.compare_exchange_strong(expected, entry.get(), std::memory_order_acq_rel, std::memory_order_acquire)) {
            entry.release();
            return true;
        }
    }
    return false;
}
