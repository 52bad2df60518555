#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <thread>
#include <vector>

// A value spread over cells so that threads updating it at a high rate do not contend:
// each thread writes the cell of its own index, and a read sums the cells one after the
// other (not an atomic snapshot).

namespace zdq::metric {

// The process-wide round counter that hands out per-thread cell indexes.
inline std::atomic<uint32_t> g_round_index{0};

// The calling thread's cell among n: the thread takes its number from the round counter
// on its first call and keeps it for its life, so threads spread round-robin over the
// cells in the order in which they first touch any sharded value.
inline uint32_t get_round_index(uint32_t n) {
    static thread_local const uint32_t index = g_round_index.fetch_add(1);
    return index % n;
}

// Hardware threads as the platform reports them, at least one.
inline uint32_t hardware_threads() {
    static const uint32_t n = std::max(1u, std::thread::hardware_concurrency());
    return n;
}

template <typename T>
class thread_local_value {
public:
    explicit thread_local_value(uint32_t cells) : slots_(cells == 0 ? 1 : cells) {}
    ~thread_local_value() {
        for (auto& slot : slots_) {
            delete slot.load(std::memory_order_acquire);
        }
    }
    thread_local_value(const thread_local_value&) = delete;
    thread_local_value& operator=(const thread_local_value&) = delete;

    uint32_t size() const noexcept { return static_cast<uint32_t>(slots_.size()); }

    void inc(T delta) { local().fetch_add(delta, std::memory_order_relaxed); }

    // Sets the value: cell 0 takes it, every other allocated cell is set to zero. An inc on
    // another cell running at the same time may be lost.
    void update(T value) {
        cell_at(0).exchange(value, std::memory_order_relaxed);
        for (std::size_t i = 1; i < slots_.size(); ++i) {
            if (cell* c = slots_[i].load(std::memory_order_acquire); c != nullptr) {
                c->value.exchange(T{}, std::memory_order_relaxed);
            }
        }
    }

    T value() const {
        T sum{};
        for (const auto& slot : slots_) {
            if (const cell* c = slot.load(std::memory_order_acquire); c != nullptr) {
                sum += c->value.load(std::memory_order_relaxed);
            }
        }
        return sum;
    }

private:
    // Each cell on its own cache line: cells of different threads never share one.
    struct alignas(64) cell {
        std::atomic<T> value{};
    };

    std::atomic<T>& local() { return cell_at(get_round_index(size())); }

    std::atomic<T>& cell_at(uint32_t i) {
        auto& slot = slots_[i];
        cell* c = slot.load(std::memory_order_acquire);
        if (c == nullptr) {
            auto* fresh = new cell();
            if (slot.compare_exchange_strong(c, fresh, std::memory_order_acq_rel)) {
                c = fresh;
            } else {
                delete fresh;  // another thread installed the cell first
            }
        }
        return c->value;
    }

    std::vector<std::atomic<cell*>> slots_;
};

}  // namespace zdq::metric
