#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <deque>
#include <expected>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "coroutine/coro_io/ExecutorWrapper.h"
#include "coroutine/coro_io/async_io.h"
#include "coroutine/coro_io/io_context_pool.h"
#include "coroutine/coro_io/period_timer.h"
#include "coroutine/fluxcoro/Lazy.h"
#include "coroutine/fluxcoro/Mutex.h"
#include "coroutine/util/atomic_shared_ptr.h"

// Connected clients of one host, kept for reuse. A request borrows a client, and the
// client comes back afterwards unless its connection was closed; an idle client with bytes
// waiting on its connection is closed instead of lent. An idle client serves a task on any
// loop, those of the task's own loop first (see get_client). Idle clients wait in two
// lock-free queues; a collector per queue destroys those idle for one to two periods. New
// clients are connected with bounded, jittered retries through a cache of the host's
// endpoints; when every try fails, a background probe marks the host unreachable until it
// answers again. Pools are made only by the registry (client_pools) and held by shared
// pointers; background work holds weak ones.

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
#endif

namespace coro_io {

template <typename client_t, typename io_context_pool_t>
class client_pools;

namespace detail {

// The minimal standard generator, one per thread, seeded with 1.
inline uint32_t pool_jitter_next() {
    thread_local uint64_t state = 1;
    state = (state * 16807) % 2147483647;
    return static_cast<uint32_t>(state);
}

// base - cost, stretched by a factor in [1.0, 1.2) drawn from the generator's value x
// (1 to 2^31 - 2); below 1 ms means no wait.
inline std::chrono::milliseconds pool_jittered_wait_of(std::chrono::milliseconds base, int64_t cost_ms, uint32_t x) {
    int64_t d = base.count() - cost_ms;
    float u = static_cast<float>(x - 1) * 0x1p-31f;
    if (!(u < 1.0f)) {
        u = 0x1.fffffep-1f;
    }
    float f = 1.0f + u * (1.2f - 1.0f);
    // The sum rounds to 1.2 itself for the top draws; the band excludes it.
    if (!(f < 1.2f)) {
        f = std::nextafter(1.2f, 1.0f);
    }
    auto wait = static_cast<int64_t>(f * static_cast<float>(d));
    return std::chrono::milliseconds(wait < 1 ? 0 : wait);
}

inline std::chrono::milliseconds pool_jittered_wait(std::chrono::milliseconds base, int64_t cost_ms) {
    return pool_jittered_wait_of(base, cost_ms, pool_jitter_next());
}

// The TLS context a pool shares among its clients, for clients that can share one.
template <typename C, typename = void>
struct tls_slot_of {
    using type = std::shared_ptr<void>;
    static type make() { return nullptr; }
};
template <typename C>
struct tls_slot_of<C, std::void_t<typename C::tls_context_slot>> {
    using type = std::shared_ptr<typename C::tls_context_slot>;
    static type make() { return std::make_shared<typename C::tls_context_slot>(); }
};

// Idle clients in two parts: returned ones go to the receiving part, and the collector
// destroys those of the other part, which then receives in its turn. A short mutex guards
// both: a borrow and a return each hold it for a few pointer moves, where a lock-free queue
// of many producers looked at every producer on each borrow.
template <typename client_t>
class client_queue {
public:
    explicit client_queue(std::size_t = 0) {}

    // The oldest client of the receiving part (else of the other); with `loop`, the oldest
    // one served by that loop, or none.
    bool try_dequeue(std::unique_ptr<client_t>& client, const asio::io_context* loop = nullptr) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto index = selected_index_ & 1;
        if (loop != nullptr) {
            for (const auto i : {index, index ^ 1}) {
                auto& part = parts_[i];
                for (auto it = part.begin(); it != part.end(); ++it) {
                    if (&(*it)->get_executor().context() == loop) {
                        client = std::move(*it);
                        part.erase(it);
                        size_[i].fetch_sub(1, std::memory_order_acq_rel);
                        return true;
                    }
                }
            }
            return false;
        }
        for (const auto i : {index, index ^ 1}) {
            if (!parts_[i].empty()) {
                client = std::move(parts_[i].front());
                parts_[i].pop_front();
                size_[i].fetch_sub(1, std::memory_order_acq_rel);
                return true;
            }
        }
        return false;
    }

    // Adds a client to the receiving part; returns the part's count before the addition,
    // or -1 (client left with the caller) when the queue cannot take it.
    int64_t enqueue(std::unique_ptr<client_t>& client) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto index = selected_index_ & 1;
        try {
            parts_[index].push_back(std::move(client));
        } catch (const std::bad_alloc&) {
            return -1;
        }
        return static_cast<int64_t>(size_[index].fetch_add(1, std::memory_order_acq_rel));
    }

    std::size_t size() const {
        return size_[0].load(std::memory_order_acquire) + size_[1].load(std::memory_order_acquire);
    }
    void reselect() {
        std::lock_guard<std::mutex> lock(mutex_);
        selected_index_ ^= 1;
    }

    // Destroys up to max clients of the part that no longer receives, oldest first and
    // outside the lock; (emptied: fewer than max were left, count).
    std::pair<bool, std::size_t> clear_old(std::size_t max) {
        if (max == 0) {
            return {false, 0};
        }
        std::vector<std::unique_ptr<client_t>> dropped;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto& part = parts_[(selected_index_ & 1) ^ 1];
            const std::size_t n = std::min(max, part.size());
            dropped.reserve(n);
            for (std::size_t k = 0; k < n; ++k) {
                dropped.push_back(std::move(part.front()));
                part.pop_front();
            }
            size_[(selected_index_ & 1) ^ 1].fetch_sub(n, std::memory_order_acq_rel);
        }
        return {dropped.size() < max, dropped.size()};
    }

    std::atomic<uint64_t> collector_started{0};

private:
    std::mutex mutex_;
    std::deque<std::unique_ptr<client_t>> parts_[2];  // each in arrival order
    uint64_t selected_index_ = 0;
    // Read without the lock by size().
    std::atomic<uint64_t> size_[2]{0, 0};
};

}  // namespace detail

template <typename client_t, typename io_context_pool_t = io_context_pool>
class client_pool : public std::enable_shared_from_this<client_pool<client_t, io_context_pool_t>> {
    template <typename Op>
    struct op_result_of {
        using type = std::conditional_t<std::is_invocable_v<Op, client_t&, std::string_view, bool>,
                                        std::invoke_result<Op, client_t&, std::string_view, bool>,
                                        std::invoke_result<Op, client_t&, std::string_view>>;
    };
    template <typename Op>
    using op_result = typename op_result_of<Op>::type::type;

public:
    using client_config = typename client_t::config;

    struct pool_config {
        uint32_t max_connection = 100;
        uint32_t connect_retry_count = 3;
        uint32_t idle_clear_per_round = 1000;
        std::chrono::milliseconds reconnect_wait_time{1000};
        std::chrono::milliseconds idle_timeout{30000};
        std::chrono::milliseconds short_connect_idle_timeout{1000};
        std::chrono::milliseconds alive_detect_interval{30000};
        typename client_t::config client_config{};
        std::chrono::seconds endpoint_cache_duration{300};
        std::chrono::seconds max_connection_life_time{std::numeric_limits<int64_t>::max()};
    };

    struct private_construct_token {};

    client_pool(private_construct_token, client_pools<client_t, io_context_pool_t>* owner, std::string_view host_name,
                const pool_config& config, io_context_pool_t& io_pool)
        : free_clients_((config.max_connection + 31) / 32 * 32),
          owner_(owner),
          host_name_(host_name),
          pool_config_(config),
          io_context_pool_(io_pool),
          endpoint_cache_(std::make_shared<std::vector<asio::ip::tcp::endpoint>>()) {}

    client_pool(const client_pool&) = delete;
    client_pool& operator=(const client_pool&) = delete;

    const std::string& host_name() const { return host_name_; }
    const pool_config& get_config() const { return pool_config_; }
    bool is_alive() const { return is_alive_.load(std::memory_order_acquire); }
    std::size_t free_client_count() const { return free_clients_.size(); }
    std::size_t short_connect_client_count() const { return short_connect_clients_.size(); }

    // A connected client from the queues, or a new one; empty when none could connect.
    // reused, when given, tells whether the client waited idle in the pool (its connection
    // is older than this request and the server may have closed it meanwhile).
    //
    // Every idle client serves any task, so that the pool holds no more connections than
    // requests run at once, however the tasks are spread over the loops. A task running on
    // one of the pool's loops takes an idle client of that loop first, else any other idle
    // one, which is then moved to the task's loop (see move_to_loop): the task sends, reads
    // its answer and is woken on its own thread, and the client, returned, is that loop's.
    // Only when no client is idle is a new one made, on the task's loop. A caller on no
    // loop of the pool takes any idle client as it is, or a new one on the next loop.
    fluxcoro::coro::Lazy<std::unique_ptr<client_t>> get_client(const client_config& config, bool* reused = nullptr) {
        std::unique_ptr<client_t> client;
        ExecutorWrapper* here = current_loop();
        const asio::io_context* loop = here != nullptr ? &here->context() : nullptr;
        while (take_idle(client, loop)) {
            // Bytes waiting on an idle connection (an answer nobody asked for, or the peer's
            // close) would be read as the next request's answer: it is closed, another used.
            if constexpr (requires { client->has_unread_bytes(); }) {
                if (client->has_unread_bytes()) {
                    client.reset();
                    continue;
                }
            }
            if (here != nullptr && !client->move_to_loop(here->context())) {
                client.reset();
                continue;
            }
            if (reused != nullptr) {
                *reused = true;
            }
            co_return client;
        }
        if (reused != nullptr) {
            *reused = false;
        }
        auto* executor = here != nullptr ? here : io_context_pool_.next_executor();
        client = std::make_unique<client_t>(executor->context().get_executor());
        if (!client->init_config(config)) {
            co_return nullptr;
        }
        share_tls_context(*client);
        co_await reconnect(client, this->weak_from_this());
        co_return client;
    }

    // Runs op(client, endpoint) on a borrowed client and returns the client afterwards. An
    // op that takes a third argument also learns whether the client was reused from the
    // idle queues (true) or connected for this call (false).
    template <typename Op>
    auto send_request(Op op, std::string_view endpoint, const client_config& config)
        -> fluxcoro::coro::Lazy<std::expected<typename op_result<Op>::ValueType, std::errc>> {
        bool reused = false;
        auto client = co_await get_client(config, &reused);
        if (!client) {
            co_return std::unexpected(std::errc::connection_refused);
        }
        if constexpr (std::is_invocable_v<Op, client_t&, std::string_view, bool>) {
            auto result = co_await op(*client, endpoint, reused);
            collect_free_client(std::move(client));
            co_return std::move(result);
        } else {
            auto result = co_await op(*client, endpoint);
            collect_free_client(std::move(client));
            co_return std::move(result);
        }
    }

    template <typename Op>
    auto send_request(Op op, const client_config& config) {
        return send_request(std::move(op), std::string_view(host_name_), config);
    }

    void collect_free_client(std::unique_ptr<client_t> client) {
        if (!client) {
            return;
        }
        if (pool_config_.max_connection_life_time.count() < std::numeric_limits<int64_t>::max() &&
            std::chrono::steady_clock::now() - client->create_time() > pool_config_.max_connection_life_time) {
            return;
        }
        if (client->has_closed()) {
            return;
        }
        if (free_clients_.size() < pool_config_.max_connection) {
            enqueue(free_clients_, client, pool_config_.idle_timeout);
        } else {
            enqueue(short_connect_clients_, client, pool_config_.short_connect_idle_timeout);
        }
        is_alive_.exchange(true, std::memory_order_acq_rel);
    }

private:
    using queue_t = detail::client_queue<client_t>;

    // An idle client: with `loop`, one of that loop from either queue first, else any.
    bool take_idle(std::unique_ptr<client_t>& client, const asio::io_context* loop) {
        if (loop != nullptr &&
            (free_clients_.try_dequeue(client, loop) || short_connect_clients_.try_dequeue(client, loop))) {
            return true;
        }
        return free_clients_.try_dequeue(client) || short_connect_clients_.try_dequeue(client);
    }

    // The pool's loop the calling thread runs, or null (a thread of no loop of this pool).
    ExecutorWrapper* current_loop() const {
        const asio::io_context* current = get_current();
        if (current == nullptr) {
            return nullptr;
        }
        for (std::size_t i = 0; i < io_context_pool_.pool_size(); ++i) {
            if (&io_context_pool_.executor(i)->context() == current) {
                return io_context_pool_.executor(i);
            }
        }
        return nullptr;
    }

    // Every client of the pool verifies its peers with one TLS context, made when the
    // first of them needs it, instead of reading the trust store for each connection.
    void share_tls_context(client_t& client) {
        if constexpr (requires { client.share_tls_context(tls_context_slot_); }) {
            client.share_tls_context(tls_context_slot_);
        }
    }

    // A connect failure that no later try can mend (the peer's certificate is not
    // trusted): no retry, and no background probe.
    static bool is_lasting_failure(const std::error_code& ec) {
        if constexpr (requires { client_t::is_certificate_error(ec); }) {
            return client_t::is_certificate_error(ec);
        } else {
            return false;
        }
    }

    void enqueue(queue_t& queue, std::unique_ptr<client_t>& client, std::chrono::milliseconds collect_time) {
        auto before = queue.enqueue(client);
        if (before != 0) {
            return;
        }
        uint64_t expected = 0;
        if (!queue.collector_started.compare_exchange_strong(expected, 1)) {
            return;
        }
        auto sleep = std::max(collect_time, std::chrono::milliseconds(50));
        auto* ex = g_io_context_pool().next_executor();
        collect_idle_timeout_client(this->weak_from_this(), queue, sleep, pool_config_.idle_clear_per_round, ex)
            .via(ex)
            .start([](auto&&) {});
    }

    static fluxcoro::coro::Lazy<void> collect_idle_timeout_client(std::weak_ptr<client_pool> weak, queue_t& queue,
                                                                  std::chrono::milliseconds sleep, std::size_t clear,
                                                                  ExecutorWrapper* ex) {
        auto self = weak.lock();
        if (!self) {
            co_return;
        }
        while (true) {
            queue.reselect();
            self.reset();
            co_await sleep_for(sleep, ex);
            self = weak.lock();
            if (!self) {
                co_return;
            }
            while (true) {
                auto [emptied, n] = queue.clear_old(clear);
                (void)n;
                if (emptied) {
                    break;
                }
                // Let other work of this loop run between passes.
                co_await post([] {}, ex->context().get_executor());
            }
        }
    }

public:
    // Connects client with up to connect_retry_count + 1 tries; leaves it empty on failure
    // and then starts alive detection, which first waits its interval: nothing dials the
    // host again in the background right after the caller has its answer. A certificate
    // the client does not trust ends the tries at once, without alive detection.
    static fluxcoro::coro::Lazy<void> reconnect(std::unique_ptr<client_t>& client, std::weak_ptr<client_pool> weak) {
        auto self = weak.lock();
        if (!self) {
            client.reset();
            co_return;
        }
        uint32_t tries = 0;
        while (true) {
            std::error_code error;
            auto [ok, cost] = co_await reconnect_impl(client, self, &error);
            if (ok) {
                co_return;
            }
            self->note_connect_failure(error);
            if (is_lasting_failure(error)) {
                client.reset();
                co_return;
            }
            if (tries >= self->pool_config_.connect_retry_count) {
                break;  // no wait after the last try
            }
            auto wait = detail::pool_jittered_wait(self->pool_config_.reconnect_wait_time, cost);
            self.reset();
            if (wait.count() > 0) {
                co_await sleep_for(wait, &client->get_executor());
            }
            self = weak.lock();
            if (!self) {
                break;
            }
            ++tries;
        }
        auto config = client->get_config();
        alive_detect(config, weak).start([](auto&&) {});
        client.reset();
    }

    static fluxcoro::coro::Lazy<std::pair<bool, int64_t>> reconnect_impl(std::unique_ptr<client_t>& client,
                                                                         std::shared_ptr<client_pool>& self,
                                                                         std::error_code* error = nullptr) {
        auto start = std::chrono::steady_clock::now();
        int64_t start_ns = start.time_since_epoch().count();
        bool use_cache = self->pool_config_.endpoint_cache_duration.count() >= 0;
        std::vector<asio::ip::tcp::endpoint> local;
        std::shared_ptr<std::vector<asio::ip::tcp::endpoint>> cached;
        int64_t cache_time = 0;
        bool from_cache = false;
        if (use_cache) {
            cached = self->endpoint_cache_.load(std::memory_order_acquire);
            cache_time = self->endpoint_cache_time_.load(std::memory_order_acquire);
            from_cache = cached && !cached->empty() &&
                         start_ns - cache_time <= std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                      self->pool_config_.endpoint_cache_duration)
                                                      .count();
        }
        std::vector<asio::ip::tcp::endpoint> from_cache_copy;
        if (from_cache) {
            from_cache_copy = *cached;
        }
        auto result =
            co_await client->connect(self->host_name_, use_cache ? (from_cache ? &from_cache_copy : &local) : nullptr);
        bool ok = !result.net_error;
        if (error != nullptr) {
            *error = result.net_error;
        }
        if (use_cache && ((ok && !from_cache) || (!ok && from_cache))) {
            if (self->endpoint_cache_time_.compare_exchange_strong(cache_time, start_ns)) {
                auto fresh = std::make_shared<std::vector<asio::ip::tcp::endpoint>>(
                    ok ? std::move(local) : std::vector<asio::ip::tcp::endpoint>{});
                if (self->endpoint_cache_mutex_.try_lock()) {
                    self->endpoint_cache_.store(std::move(fresh), std::memory_order_release);
                    self->endpoint_cache_mutex_.unlock();
                }
            }
        }
        auto cost = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        co_return std::make_pair(ok, static_cast<int64_t>(cost.count()));
    }

    // Probes the host at a slower pace until it answers, clients come back, or the pool
    // is gone; the pool counts as unreachable meanwhile.
    static fluxcoro::coro::Lazy<void> alive_detect(client_config config, std::weak_ptr<client_pool> weak) {
        auto self = weak.lock();
        if (!self || self->pool_config_.alive_detect_interval.count() == 0 || self->free_clients_.size() != 0 ||
            self->short_connect_clients_.size() != 0) {
            co_return;
        }
        bool expected = true;
        if (!self->is_alive_.compare_exchange_strong(expected, false)) {
            co_return;
        }
        if (self->free_clients_.size() != 0 || self->short_connect_clients_.size() != 0) {
            self->is_alive_ = true;
            co_return;
        }
        auto* executor = self->io_context_pool_.next_executor();
        auto probe = std::make_unique<client_t>(executor->context().get_executor());
        if (!probe->init_config(config)) {
            co_return;
        }
        self->share_tls_context(*probe);
        int64_t cost = 0;
        while (true) {
            // Wait before each probe, the first one included.
            auto wait = detail::pool_jittered_wait(self->pool_config_.alive_detect_interval, cost);
            self.reset();
            if (wait.count() > 0) {
                co_await sleep_for(wait, &probe->get_executor());
            }
            self = weak.lock();
            if (!self || self->is_alive_) {
                co_return;
            }
            std::error_code error;
            bool ok = false;
            std::tie(ok, cost) = co_await reconnect_impl(probe, self, &error);
            if (ok) {
                self->collect_free_client(std::move(probe));
                self->is_alive_ = true;
                co_return;
            }
            if (self->is_alive_ || is_lasting_failure(error)) {
                co_return;
            }
        }
    }

private:
    queue_t free_clients_;
    queue_t short_connect_clients_;
    client_pools<client_t, io_context_pool_t>* owner_;
    std::string host_name_;
    pool_config pool_config_;
    io_context_pool_t& io_context_pool_;
    std::atomic<bool> is_alive_{true};
    std::atomic<int64_t> endpoint_cache_time_{0};
    zdq::util::atomic_shared_ptr<std::vector<asio::ip::tcp::endpoint>> endpoint_cache_;
    fluxcoro::coro::Mutex endpoint_cache_mutex_;
    typename detail::tls_slot_of<client_t>::type tls_context_slot_ = detail::tls_slot_of<client_t>::make();
    mutable std::mutex connect_failure_mutex_;
    std::error_code last_connect_failure_;

    void note_connect_failure(const std::error_code& error) {
        std::lock_guard<std::mutex> lock(connect_failure_mutex_);
        last_connect_failure_ = error;
    }

public:
    // Why the latest failed connect of this pool failed (a refused connection, a TLS
    // handshake the peer's certificate failed): for the message of a request that got no
    // connection. Empty before any connect failed.
    std::error_code last_connect_failure() const {
        std::lock_guard<std::mutex> lock(connect_failure_mutex_);
        return last_connect_failure_;
    }
};

}  // namespace coro_io

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
