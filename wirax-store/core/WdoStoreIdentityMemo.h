#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The identities that store repositories computed for one configuration object, so that a
// repository asked again for the same, unchanged configuration finds its store without
// running the kind's identity function (which builds the identity text every time).
//
// An entry is valid for one repository, one registration generation of its identity
// functions and one stamp of the configuration (its option revision and the objects its
// URI, user and cache key point to); any other value of these computes the identity again.
// Entries live in the memo itself (no allocation); each is written once into a free slot
// and stays until the memo dies, so readers of any thread use them without locks. When
// every slot is taken no more are kept, and such a configuration is identified on each
// request, as without the memo.
//
// A copy starts empty and an assignment keeps the target's own entries: entries describe
// one object, and the stamp of an object that was assigned to has changed.
class WdoStoreIdentityMemo {
public:
    struct Stamp {
        uint64_t revision = 0;
        const void* uri = nullptr;
        const void* user = nullptr;
        const void* userName = nullptr;
        const void* cacheKey = nullptr;

        bool operator==(const Stamp&) const = default;
    };

    struct Entry {
        uint64_t repository = 0;
        uint64_t generation = 0;
        Stamp stamp;
        std::shared_ptr<const std::string> identity;  // never null in a kept entry
        size_t hash = 0;
    };

    static constexpr int kSlots = 4;

    WdoStoreIdentityMemo() = default;
    WdoStoreIdentityMemo(const WdoStoreIdentityMemo&) {}
    WdoStoreIdentityMemo& operator=(const WdoStoreIdentityMemo&) { return *this; }

    // The entry of this repository, generation and stamp, or null.
    const Entry* find(uint64_t repository, uint64_t generation, const Stamp& stamp) const {
        for (const auto& slot : slots_) {
            const int state = slot.state.load(std::memory_order_acquire);
            if (state == kFree) {
                return nullptr;  // slots are taken in order: no later one is
            }
            const Entry& entry = slot.entry;
            if (state == kWritten && entry.repository == repository && entry.generation == generation &&
                entry.stamp == stamp) {
                return &entry;
            }
        }
        return nullptr;
    }

    // Moves the entry into the first free slot and returns the kept entry; null when every
    // slot is taken (the entry is left as it was).
    const Entry* add(Entry& entry);

private:
    static constexpr int kFree = 0;
    static constexpr int kWriting = 1;
    static constexpr int kWritten = 2;

    struct Slot {
        std::atomic<int> state{kFree};
        Entry entry;  // written by the thread that took the slot, read once kWritten
    };

    Slot slots_[kSlots];
};
