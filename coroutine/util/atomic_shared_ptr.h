#pragma once

#include <sched.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

// A shared pointer that many threads read and replace at once without locks. A load costs
// one compare-and-swap on one word and no write to a shared reference count: the stored
// record holds a batch of references, and each load takes one of them by raising the
// word's local count. Stores are rare (they allocate). Addresses must fit in 48 bits.

namespace zdq::util {

namespace detail {

// Access to the standard library's shared-ownership control block (libstdc++ layout).
struct shared_ptr_internals {
    using control_block = std::_Sp_counted_base<__gnu_cxx::_S_atomic>;

    static control_block* block(const std::shared_ptr<void>& p) noexcept;
    // A shared pointer that takes over one existing reference of cb.
    static std::shared_ptr<void> adopt(control_block* cb) noexcept;
    static void add_use(control_block* cb, int n) noexcept;
    // Drops n references; disposes the object and drops the weak reference at zero.
    static void release_use(control_block* cb, int n) noexcept;
    // The word holds a record's address with a count in its top bits, which a leak checker
    // cannot follow: the record is marked for it as reachable while it lives.
    static void mark_reachable(const void* record) noexcept;
};

}  // namespace detail

template <typename T>
class atomic_shared_ptr {
    using internals = detail::shared_ptr_internals;

    // What the word points at: the stored pointer (which may alias) and the control block
    // of this record itself, whose references the atomic hands out.
    struct holder {
        explicit holder(std::shared_ptr<T> p) : ptr(std::move(p)) {}
        std::shared_ptr<T> ptr;
        internals::control_block* self = nullptr;
    };

    static constexpr uint64_t kBatch = 0x2000;
    static constexpr uint64_t kRefill = 0x1000;
    static constexpr int kCountShift = 48;
    static constexpr uint64_t kPtrMask = (uint64_t{1} << kCountShift) - 1;

    static holder* holder_of(uint64_t w) noexcept { return reinterpret_cast<holder*>(w & kPtrMask); }
    static uint64_t count_of(uint64_t w) noexcept { return w >> kCountShift; }

public:
    atomic_shared_ptr() noexcept = default;
    explicit atomic_shared_ptr(std::shared_ptr<T> p) { store(std::move(p)); }
    ~atomic_shared_ptr() { store(nullptr); }

    atomic_shared_ptr(const atomic_shared_ptr&) = delete;
    atomic_shared_ptr& operator=(const atomic_shared_ptr&) = delete;

    void store(std::shared_ptr<T> p, std::memory_order = std::memory_order_seq_cst) {
        uint64_t next = 0;
        if (p) {
            auto h = std::make_shared<holder>(std::move(p));
            h->self = internals::block(h);
            internals::mark_reachable(h.get());
            internals::add_use(h->self, static_cast<int>(kBatch));  // h's own reference goes with h
            next = reinterpret_cast<uint64_t>(h.get());
        }
        uint64_t old = word_.exchange(next, std::memory_order_seq_cst);
        if (holder* h = holder_of(old)) {
            internals::release_use(h->self, static_cast<int>(kBatch - count_of(old)));
        }
    }

    std::shared_ptr<T> load(std::memory_order order = std::memory_order_seq_cst) const {
        uint64_t w = takeOwnedBase(order);
        holder* h = holder_of(w);
        if (h == nullptr) {
            return nullptr;
        }
        return std::shared_ptr<T>(internals::adopt(h->self), h->ptr.get());
    }

    // Takes one reference of the current record; returns the word after the increment.
    uint64_t takeOwnedBase(std::memory_order order = std::memory_order_seq_cst) const {
        auto strong = order == std::memory_order_relaxed ? std::memory_order_acquire : order;
        uint64_t w = word_.load(std::memory_order_acquire);
        uint64_t next;
        while (true) {
            if (holder_of(w) == nullptr) {
                return w;
            }
            if (count_of(w) >= kBatch - 1) {
                sched_yield();
                w = word_.load(std::memory_order_acquire);
                continue;
            }
            next = w + (uint64_t{1} << kCountShift);
            if (word_.compare_exchange_weak(w, next, strong, std::memory_order_acquire)) {
                break;
            }
        }
        if (count_of(next) > kRefill) {
            refill(next);
        }
        return next;
    }

private:
    // Gives the record a new part-batch so that readers never run out.
    void refill(uint64_t seen) const {
        holder* h = holder_of(seen);
        internals::add_use(h->self, static_cast<int>(kRefill));
        uint64_t cur = word_.load(std::memory_order_acquire);
        while (holder_of(cur) == h && count_of(cur) > kRefill) {
            if (word_.compare_exchange_weak(cur, cur - (kRefill << kCountShift), std::memory_order_acq_rel)) {
                return;
            }
        }
        internals::release_use(h->self, static_cast<int>(kRefill));
    }

    mutable std::atomic<uint64_t> word_{0};
};

}  // namespace zdq::util
