#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <thread>
#include <utility>
#include <vector>

// A value spread over cells so that threads updating it at a high rate do not contend:
// each thread takes a cell of its own on its first update (as many threads as there are
// cells; any further thread adds to one shared word), and a read sums the cells one after
// the other (not an atomic snapshot).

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

namespace detail {

// Each thread's cache of the cells it writes, direct-mapped by the value's id. Plain data
// with no constructor or destructor, so reaching it costs no more than a thread-local read.
template <typename T>
struct cell_cache {
    struct entry {
        uint64_t id;
        std::atomic<T>* cell;
        bool shared;  // the value's overflow word: written with atomic adds
    };
    static constexpr std::size_t size = 256;
    entry entries[size];
};
template <typename T>
inline thread_local cell_cache<T> t_cell_cache{};

inline std::atomic<uint64_t> g_next_value_id{1};
inline std::atomic<uint32_t> g_next_thread_token{1};

// A thread's number among all threads that ever wrote a sharded value; never 0.
inline uint32_t thread_token() {
    static thread_local const uint32_t token = g_next_thread_token.fetch_add(1);
    return token;
}

}  // namespace detail

template <typename T>
class thread_local_value {
public:
    explicit thread_local_value(uint32_t cells)
        : state_(std::make_shared<state>(cells == 0 ? 1 : cells)),
          id_(detail::g_next_value_id.fetch_add(1, std::memory_order_relaxed)) {}
    thread_local_value(const thread_local_value&) = delete;
    thread_local_value& operator=(const thread_local_value&) = delete;

    uint32_t size() const noexcept { return static_cast<uint32_t>(state_->slots.size()); }

    // A thread that has a cell of its own adds with a plain store, which is as cheap as a
    // counter private to the thread; threads beyond the cells add atomically to one shared word.
    void inc(T delta) {
        if (!try_inc(delta)) {
            inc_slow(delta);
        }
    }

    // The fast half of inc: false, with nothing added, when the calling thread has not yet
    // found its cell of this value (its first update, or its cache entry went to another
    // value); inc_slow then adds. Every first update of a thread goes through inc_slow.
    bool try_inc(T delta) {
        auto& e = detail::t_cell_cache<T>.entries[id_ % detail::cell_cache<T>::size];
        if (e.id != id_) [[unlikely]] {
            return false;
        }
        if (!e.shared) [[likely]] {
            e.cell->store(e.cell->load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
        } else {
            e.cell->fetch_add(delta, std::memory_order_relaxed);
        }
        return true;
    }

    // Sets the value: cell 0 takes it, every other cell is set to zero. An inc on another
    // cell running at the same time may be lost.
    void update(T value) {
        cell_at(0).value.exchange(value, std::memory_order_relaxed);
        for (std::size_t i = 1; i < state_->slots.size(); ++i) {
            if (cell* c = state_->slots[i].load(std::memory_order_acquire); c != nullptr) {
                c->value.exchange(T{}, std::memory_order_relaxed);
            }
        }
        state_->overflow.exchange(T{}, std::memory_order_relaxed);
    }

    T value() const {
        T sum{};
        for (const auto& slot : state_->slots) {
            if (const cell* c = slot.load(std::memory_order_acquire); c != nullptr) {
                sum += c->value.load(std::memory_order_relaxed);
            }
        }
        return sum + state_->overflow.load(std::memory_order_relaxed);
    }

    void inc_slow(T delta) {
        auto& mine = my_cells();
        if (mine.ended) {
            state_->overflow.fetch_add(delta, std::memory_order_relaxed);
            return;
        }
        claim_and_add(mine, delta);
    }

private:
    // Each cell on its own cache line: cells of different threads never share one. Its
    // owner (a thread token, 0 when free) is the only thread that adds to it.
    struct alignas(64) cell {
        std::atomic<T> value{};
        std::atomic<uint32_t> owner{0};
    };
    struct state {
        explicit state(uint32_t cells) : slots(cells) {}
        ~state() {
            for (auto& slot : slots) {
                delete slot.load(std::memory_order_acquire);
            }
        }
        std::vector<std::atomic<cell*>> slots;
        alignas(64) std::atomic<T> overflow{};
    };

    // The cells a thread owns, given back when the thread ends so that later threads take
    // them over (their values stay in the sum).
    struct owned_cells {
        std::vector<std::pair<std::weak_ptr<state>, cell*>> cells;
        bool ended = false;
        ~owned_cells() {
            ended = true;
            // Later writes of this thread (from other thread-local destructors) go to the
            // shared words: the cells may have new owners by then.
            for (auto& e : detail::t_cell_cache<T>.entries) {
                e.id = 0;
            }
            for (auto& [weak, c] : cells) {
                if (auto alive = weak.lock()) {
                    c->owner.store(0, std::memory_order_release);
                }
            }
        }
        void add(const std::shared_ptr<state>& s, cell* c) {
            if (cells.size() >= 64 && cells.size() == cells.capacity()) {
                std::erase_if(cells, [](const auto& e) { return e.first.expired(); });
            }
            cells.emplace_back(s, c);
        }
    };

    static owned_cells& my_cells() {
        static thread_local owned_cells cells;
        return cells;
    }

    void claim_and_add(owned_cells& mine, T delta) {
        const uint32_t token = detail::thread_token();
        const uint32_t n = size();
        const uint32_t start = get_round_index(n);
        cell* found = nullptr;
        // A cell this thread took before (its cache entry was taken by another value) ...
        for (uint32_t k = 0; k < n && found == nullptr; ++k) {
            cell* c = state_->slots[(start + k) % n].load(std::memory_order_acquire);
            if (c != nullptr && c->owner.load(std::memory_order_relaxed) == token) {
                found = c;
            }
        }
        // ... or the first free one from the thread's round index on.
        for (uint32_t k = 0; k < n && found == nullptr; ++k) {
            cell& c = cell_at((start + k) % n);
            uint32_t free = 0;
            if (c.owner.compare_exchange_strong(free, token, std::memory_order_acquire)) {
                found = &c;
                mine.add(state_, found);
            }
        }
        auto& e = detail::t_cell_cache<T>.entries[id_ % detail::cell_cache<T>::size];
        e.id = id_;
        e.shared = found == nullptr;
        e.cell = found != nullptr ? &found->value : &state_->overflow;
        if (e.shared) {
            e.cell->fetch_add(delta, std::memory_order_relaxed);
        } else {
            e.cell->store(e.cell->load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
        }
    }

    cell& cell_at(uint32_t i) {
        auto& slot = state_->slots[i];
        cell* c = slot.load(std::memory_order_acquire);
        if (c == nullptr) {
            auto* fresh = new cell();
            if (slot.compare_exchange_strong(c, fresh, std::memory_order_acq_rel)) {
                c = fresh;
            } else {
                delete fresh;  // another thread installed the cell first
            }
        }
        return *c;
    }

    // Shared with the threads that own cells, so that a thread ending after the value can
    // tell that the cells are gone.
    std::shared_ptr<state> state_;
    const uint64_t id_;
};

}  // namespace zdq::metric
