/*
 * Maps host names to shared connection pools and picks one of several pools for each request. A
 * balancer's init asks the registry for the pool of every host and keeps the shared pointers in
 * host order, so select afterwards touches neither the registry nor its lock. select hands the
 * balancer to the strategy chosen in init, which turns its own state or a random number into an
 * index into that list. init has to come before select, because the strategies divide by the
 * number of pools.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "coroutine/coro_io/client_pool.h"

// The registry of client pools (one per host name, created on first use; the first
// caller for a host fixes its configuration) and a load balancer that spreads requests
// over the pools of several hosts by round robin, weighted round robin or random choice.

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
#endif

namespace coro_io {

template <typename client_t, typename io_context_pool_t = io_context_pool>
class client_pools {
public:
    using pool_t = client_pool<client_t, io_context_pool_t>;
    using pool_config = typename pool_t::pool_config;

    // Keeps a reference to io_pool, which therefore has to outlive the registry.
    explicit client_pools(const pool_config& config = {}, io_context_pool_t& io_pool = g_io_context_pool())
        : default_config_(config), io_context_pool_(io_pool) {}

    // config counts only when this call creates the pool; for a host already present it is
    // ignored.
    std::shared_ptr<pool_t> get_client_pool(std::string_view host_name, const pool_config& config) {
        {
            // Requests for known hosts take only the shared lock, so they do not hold each other
            // up.
            std::shared_lock lock(mutex_);
            if (auto it = pools_.find(host_name); it != pools_.end()) {
                return it->second;
            }
        }
        // Built with no lock held, so lookups go on meanwhile; the price is that two threads
        // missing the same host may both build a pool.
        auto pool = std::make_shared<pool_t>(typename pool_t::private_construct_token{}, this, host_name, config,
                                             io_context_pool_);
        std::unique_lock lock(mutex_);
        // emplace leaves an existing entry alone, so the thread that comes second returns the
        // first one's pool. Its own is dropped after the lock is released, since pool is declared
        // before lock.
        auto [it, inserted] = pools_.emplace(std::string(host_name), pool);
        return it->second;
    }
    std::shared_ptr<pool_t> get_client_pool(std::string_view host_name) {
        return get_client_pool(host_name, default_config_);
    }

private:
    // Found by a host name's view, without a string made for each request.
    struct name_hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };

    pool_config default_config_;
    // Entries are never erased here, so a host keeps its pool for the registry's lifetime.
    std::unordered_map<std::string, std::shared_ptr<pool_t>, name_hash, std::equal_to<>> pools_;
    io_context_pool_t& io_context_pool_;
    std::shared_mutex mutex_;
};

// The process-wide registry; the arguments of calls after the first are ignored. It is
// never destroyed: its clients belong to event loops that may still run while static
// objects are torn down (a program that ends through exit()).
template <typename client_t, typename io_context_pool_t = io_context_pool>
client_pools<client_t, io_context_pool_t>& g_clients_pool(
    const typename client_pools<client_t, io_context_pool_t>::pool_config& config = {},
    io_context_pool_t& io_pool = g_io_context_pool()) {
    // The static belongs to the template instantiation: each pair of client and IO pool types has
    // its own registry.
    static auto* pools = new client_pools<client_t, io_context_pool_t>(config, io_pool);
    return *pools;
}

enum class load_balance_algorithm : int32_t { RR = 0, WRR = 1, random = 2 };

namespace detail {

// The minimal standard generator per thread, seeded from the clock on first use.
inline uint32_t balancer_random_next() {
    thread_local uint64_t state = [] {
        uint64_t s = static_cast<uint64_t>(::time(nullptr)) % 2147483647;
        // A zero state would stay zero through every multiplication.
        return s == 0 ? 1 : s;
    }();
    // The state stays within 1 to 2147483646, so the product fits in 64 bits.
    state = (state * 16807) % 2147483647;
    return static_cast<uint32_t>(state);
}

}  // namespace detail

template <typename client_t, typename io_context_pool_t = io_context_pool>
class load_balancer {
public:
    using pool_t = client_pool<client_t, io_context_pool_t>;
    using pools_t = client_pools<client_t, io_context_pool_t>;

    struct load_balancer_config {
        typename pool_t::pool_config pool_config{};
        load_balance_algorithm algorithm = load_balance_algorithm::RR;
    };

    struct RRLoadbalancer {
        // Held by pointer because an atomic cannot be moved, and the strategy is moved into the
        // variant.
        std::unique_ptr<std::atomic<uint32_t>> index = std::make_unique<std::atomic<uint32_t>>(0);
        fluxcoro::coro::Lazy<std::shared_ptr<pool_t>> operator()(const load_balancer& lb) {
            auto i = index->fetch_add(1, std::memory_order_relaxed);
            co_return lb.pools_[i % lb.pools_.size()];
        }
    };

    // Interleaved weighted round robin: each pass over the hosts picks those whose weight reaches
    // a threshold, which drops by the gcd from pass to pass and then returns to the maximum.
    // Weights 4 and 2 give gcd 2 and thresholds 4, 2, so the picks repeat as 0, 0, 1.
    struct WRRLoadbalancer {
        std::vector<int32_t> weights;
        int32_t max_gcd = 0;
        int32_t max_weight = 0;
        // Starts before the first host, so the first next() lands on 0 and sets the threshold to
        // max_weight.
        int32_t current_index = -1;
        int32_t current_weight = 0;

        std::size_t next() {
            auto n = static_cast<uint64_t>(weights.size());
            while (true) {
                current_index = static_cast<int32_t>(static_cast<uint64_t>(int64_t{current_index} + 1) % n);
                if (current_index == 0) {
                    current_weight -= max_gcd;
                    if (current_weight <= 0) {
                        current_weight = max_weight;
                        // With a maximum of zero the first host is picked each time.
                        if (max_weight == 0) {
                            return 0;
                        }
                    }
                }
                if (weights[static_cast<std::size_t>(current_index)] >= current_weight) {
                    return static_cast<std::size_t>(current_index);
                }
            }
        }
        fluxcoro::coro::Lazy<std::shared_ptr<pool_t>> operator()(const load_balancer& lb) {
            auto choice = next();
            co_return lb.pools_[choice % lb.pools_.size()];
        }
    };

    struct RandomLoadbalancer {
        fluxcoro::coro::Lazy<std::shared_ptr<pool_t>> operator()(const load_balancer& lb) {
            auto n = static_cast<uint32_t>(lb.pools_.size());
            // Splits the generator's range into n equal spans and redraws the remainder, so no
            // host is favoured. For n = 3 the span is 715827881, and x - 1 from 2147483643 up is
            // drawn again.
            uint32_t span = 2147483645u / n;
            uint32_t x;
            do {
                x = detail::balancer_random_next();
            } while (x - 1 >= n * span);
            co_return lb.pools_[(x - 1) / span];
        }
    };

    // Replaces any earlier set-up. weights is read only for WRR and pairs with hosts by position;
    // a host listed twice yields the same pool twice and so gets a double share.
    void init(const std::vector<std::string_view>& hosts, const load_balancer_config& config,
              const std::vector<int32_t>& weights, pools_t& registry) {
        config_ = config;
        pools_.clear();
        pools_.reserve(hosts.size());
        for (auto host : hosts) {
            pools_.push_back(registry.get_client_pool(host, config_.pool_config));
        }
        switch (config_.algorithm) {
            case load_balance_algorithm::RR:
                strategy_ = RRLoadbalancer{};
                break;
            case load_balance_algorithm::WRR: {
                if (hosts.empty() || weights.empty()) {
                    throw std::invalid_argument("host/weight list is empty!");
                }
                if (hosts.size() != weights.size()) {
                    throw std::invalid_argument("hosts count is not equal with weights!");
                }
                WRRLoadbalancer wrr;
                wrr.weights = weights;
                int32_t r = weights.front();
                // Folds the gcd over the list: 6, 4, 2 gives 6, then 2, then 2. Stepping by it
                // keeps runs short: 40 and 20 repeat as 0, 0, 1, where a step of 1 would begin
                // with twenty picks of host 0.
                for (int32_t w : weights) {
                    r = std::gcd(std::max(r, w), std::min(r, w));
                }
                wrr.max_gcd = r;
                wrr.max_weight = *std::max_element(weights.begin(), weights.end());
                strategy_ = std::move(wrr);
                break;
            }
            default:
                strategy_ = RandomLoadbalancer{};
        }
    }

    // The pool of the next host by the configured strategy; never call without pools.
    fluxcoro::coro::Lazy<std::shared_ptr<pool_t>> select() {
        // The strategy is taken by reference so that its counter or position advances in place.
        co_return co_await std::visit([this](auto& s) { return s(*this); }, strategy_);
    }

    const std::vector<std::shared_ptr<pool_t>>& pools() const { return pools_; }
    const load_balancer_config& config() const { return config_; }

private:
    load_balancer_config config_;
    std::variant<RRLoadbalancer, WRRLoadbalancer, RandomLoadbalancer> strategy_;
    // In the order of init's hosts, which the strategies' indexes rely on.
    std::vector<std::shared_ptr<pool_t>> pools_;
};

}  // namespace coro_io

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
