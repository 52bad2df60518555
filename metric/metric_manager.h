#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "coroutine/coro_io/io_context_pool.h"
#include "coroutine/coro_io/period_timer.h"
#include "coroutine/fluxcoro/Lazy.h"
#include "metric/map_sharded.h"
#include "metric/metric.h"

// The managers through which metrics become visible to the dumps: two static managers
// (the service's own metrics and the process and system gauges) and one dynamic manager
// for labelled metrics, each a process-wide singleton told apart by a tag type. A refused
// registration is reported on standard error and by the return value.

namespace zdq::metric {

struct zdq_default_metric_tag_t {};
struct zdq_system_tag_t {};
struct zdq_dynamic_metric_tag_t {};

// Which metrics a filter keeps; every pattern must match a whole string.
struct metric_filter_options {
    std::optional<std::regex> name_pattern;
    std::optional<std::regex> label_name_pattern;
    std::optional<std::regex> label_value_pattern;
    bool keep_matches = true;
};

using metric_list = std::vector<std::shared_ptr<metric_t>>;

struct manager_helper {
    // The refusal checks shared by every manager: the count of live metrics already holds
    // the metric being registered.
    static bool at_capacity() {
        const int64_t count = metric_t::g_user_metric_count.load();
        if (count > zdq_metric_capacity.load()) {
            std::cerr << "metric count at capacity size: " << count << std::endl;
            return true;
        }
        return false;
    }
    static void report_duplicate(const std::string& name) {
        std::cerr << "duplicate registered metric name: " << name << std::endl;
    }

    // Inserts the metric under its name; false (the map unchanged) when refused.
    template <typename Map, typename M>
    static bool register_metric(Map& map, const std::shared_ptr<M>& metric) {
        if (at_capacity()) {
            return false;
        }
        if (!map.try_emplace(metric->str_name(), metric).second) {
            report_duplicate(metric->str_name());
            return false;
        }
        return true;
    }

    static metric_list filter_metrics(const metric_list& metrics, const metric_filter_options& options) {
        if (!options.name_pattern && !options.label_name_pattern && !options.label_value_pattern) {
            return metrics;
        }
        metric_list passed = metrics;
        auto keep = [&passed](auto&& pred) {
            metric_list next;
            for (const auto& m : passed) {
                if (pred(*m)) {
                    next.push_back(m);
                }
            }
            passed = std::move(next);
        };
        if (options.name_pattern && !passed.empty()) {
            keep([&](metric_t& m) { return std::regex_match(m.str_name(), *options.name_pattern); });
        }
        if (options.label_name_pattern && !passed.empty()) {
            keep([&](metric_t& m) {
                for (const auto& name : m.labels_name()) {
                    if (std::regex_match(name, *options.label_name_pattern)) {
                        return true;
                    }
                }
                return false;
            });
        }
        if (options.label_value_pattern && !passed.empty()) {
            keep([&](metric_t& m) { return m.has_label_value(*options.label_value_pattern); });
        }
        if (options.keep_matches) {
            return passed;
        }
        std::unordered_set<const metric_t*> matched;
        for (const auto& m : passed) {
            matched.insert(m.get());
        }
        metric_list rest;
        for (const auto& m : metrics) {
            if (!matched.contains(m.get())) {
                rest.push_back(m);
            }
        }
        return rest;
    }

    // The Prometheus text of every metric, in list order.
    static std::string serialize(const metric_list& metrics) {
        std::string out;
        for (const auto& m : metrics) {
            m->serialize(out);
        }
        return out;
    }

    // The JSON array of the metrics that write anything; "[]" when none does. A metric
    // whose text is not UTF-8 makes it throw json_error.
    static std::string serialize_to_json(const metric_list& metrics) {
        std::string out = "[";
        for (const auto& m : metrics) {
            const std::size_t before = out.size();
            m->serialize_to_json(out);
            if (out.size() != before) {
                out += ',';
            }
        }
        if (out.size() == 1) {
            out += ']';
        } else {
            out.back() = ']';
        }
        return out;
    }
};

// Static metrics by name. Registration happens while the process sets its metrics up,
// before any thread collects or looks them up; afterwards the map is only read, so it takes
// no lock. Registering while others read is not supported.
template <typename Tag>
class static_metric_manager {
public:
    static std::shared_ptr<static_metric_manager> instance() {
        static std::shared_ptr<static_metric_manager> manager(new static_metric_manager());
        return manager;
    }

    // Makes a T with T's default shard count and registers it: {0, metric}, or
    // {invalid_argument, empty} when refused (the new metric is then destroyed at once).
    template <typename T>
    std::pair<std::error_code, std::shared_ptr<T>> create_metric_static(const std::string& name,
                                                                        const std::string& help) {
        auto metric = std::make_shared<T>(name, help);
        if (!register_metric(metric)) {
            return {std::make_error_code(std::errc::invalid_argument), nullptr};
        }
        return {std::error_code{}, std::move(metric)};
    }

    bool register_metric(const std::shared_ptr<static_metric>& metric) {
        return manager_helper::register_metric(map_, metric);
    }

    template <typename T>
    std::shared_ptr<T> get_metric_static(const std::string& name) const {
        auto it = map_.find(name);
        return it == map_.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
    }

    metric_list collect() const {
        metric_list out;
        for (const auto& entry : map_) {
            out.push_back(entry.second);
        }
        return out;
    }

    std::size_t metric_count() const { return map_.size(); }

private:
    static_metric_manager() = default;

    std::unordered_map<std::string, std::shared_ptr<static_metric>> map_;
};

// Dynamic metrics by name, in a sharded map, and the loop that removes their series once
// they have not been updated for zdq_label_max_age seconds. The loop is started once, by
// the first instance() that finds a positive maximum age, and checks every
// zdq_label_check_expire_duration seconds (at least one) on an event loop of its own.
template <typename Tag>
class dynamic_metric_manager {
public:
    static std::shared_ptr<dynamic_metric_manager> instance() {
        static std::shared_ptr<dynamic_metric_manager> manager(new dynamic_metric_manager());
        if (zdq_label_max_age.load(std::memory_order_relaxed) > 0) {
            manager->clean_label_expired();
        }
        return manager;
    }

    dynamic_metric_manager() : metric_map_(std::min<uint32_t>(hardware_threads(), 128)) {}

    ~dynamic_metric_manager() { stop_expiry_loop(); }

    dynamic_metric_manager(const dynamic_metric_manager&) = delete;
    dynamic_metric_manager& operator=(const dynamic_metric_manager&) = delete;

    bool register_metric(const std::shared_ptr<dynamic_metric>& metric) {
        if (manager_helper::at_capacity()) {
            return false;
        }
        bool inserted = metric_map_.with_shard(metric->str_name(), [&](map_t& map, std::atomic<std::size_t>& count) {
            if (!map.try_emplace(metric->str_name(), metric).second) {
                return false;
            }
            count.fetch_add(1, std::memory_order_relaxed);
            return true;
        });
        if (!inserted) {
            manager_helper::report_duplicate(metric->str_name());
        }
        return inserted;
    }

    std::shared_ptr<dynamic_metric> find(const std::string& name) { return metric_map_.find(name); }

    template <typename T>
    std::shared_ptr<T> get_metric_dynamic(const std::string& name) {
        return std::dynamic_pointer_cast<T>(find(name));
    }

    metric_list collect() {
        metric_list out;
        for (auto& m : metric_map_.copy()) {
            out.push_back(std::move(m));
        }
        return out;
    }

    std::size_t metric_count() const { return metric_map_.size(); }
    bool expiry_loop_started() const noexcept { return loop_started_.load(std::memory_order_acquire); }

    // Starts the expiry loop unless it runs already or was stopped; the reason when its thread
    // could not start (kept: the loop is not tried again).
    std::error_code clean_label_expired() {
        if (loop_started_.load(std::memory_order_acquire)) {
            return {};
        }
        std::lock_guard<std::mutex> lock(loop_mutex_);
        if (loop_started_.load(std::memory_order_relaxed) || loop_stopped_ || loop_failure_) {
            return loop_failure_;
        }
        auto pool = coro_io::create_io_context_pool(1);
        if (const std::error_code failed = pool->start_result()) {
            loop_failure_ = failed;
            return failed;
        }
        pool_ = std::move(pool);
        auto* ex = pool_->executor(0);
        timer_ = std::make_unique<coro_io::period_timer>(ex);
        check_label_expired().via(ex).start([](auto&&) {});
        loop_started_.store(true, std::memory_order_release);
        return {};
    }

    // Whether the expiry loop runs now (started and not stopped).
    bool expiry_loop_running() {
        std::lock_guard<std::mutex> lock(loop_mutex_);
        return loop_started_.load(std::memory_order_relaxed) && !loop_stopped_;
    }

    // The reason the expiry loop's thread could not start; empty when it runs or never tried.
    std::error_code expiry_loop_failure() {
        std::lock_guard<std::mutex> lock(loop_mutex_);
        return loop_failure_;
    }

    // Ends the expiry loop and waits for its thread; once stopped it never starts again. A
    // program stops it with its other background services, before main returns.
    void stop_expiry_loop() {
        std::lock_guard<std::mutex> lock(loop_mutex_);
        if (loop_stopped_) {
            return;
        }
        loop_stopped_ = true;
        if (!pool_) {
            return;
        }
        // The timer is only touched on the loop's thread: cancel there, then let the loop end.
        auto* ex = pool_->executor(0);
        auto stop_step = [this] {
            stopped_ = true;
            timer_->cancel();
        };
        if (ex->currentThreadInExecutor()) {
            stop_step();
        } else {
            ex->schedule(stop_step);
        }
        pool_->stop();
        timer_->cancel();
    }

    // One pass of the check: every registered metric drops its expired series; the name
    // shard's lock is held while its metrics clean (a metric never takes a manager lock).
    void clean_expired_once() {
        metric_map_.for_each_shard([](map_t& map) {
            for (auto& entry : map) {
                entry.second->clean_expired_label();
            }
        });
    }

private:
    using map_t = std::unordered_map<std::string, std::shared_ptr<dynamic_metric>>;

    fluxcoro::coro::Lazy<void> check_label_expired() {
        while (!stopped_) {
            timer_->expires_at(deadline_after(zdq_label_check_expire_duration.load(std::memory_order_relaxed)));
            bool expired = co_await timer_->async_await();
            if (!expired || stopped_) {
                co_return;
            }
            clean_expired_once();
        }
    }

    // now + seconds (at least one, so the check never spins), saturating at the clock's end.
    static std::chrono::steady_clock::time_point deadline_after(int64_t seconds) {
        using namespace std::chrono;
        const int64_t limit = std::numeric_limits<int64_t>::max() / 1000000000;
        const int64_t secs = std::clamp<int64_t>(seconds, 1, limit);
        const auto now = steady_clock::now();
        const auto step = duration_cast<steady_clock::duration>(std::chrono::seconds(secs));
        if (now.time_since_epoch() > steady_clock::duration::max() - step) {
            return steady_clock::time_point::max();
        }
        return now + step;
    }

    zdq::util::map_sharded_t<map_t, zdq::util::my_hash<131>> metric_map_;
    std::shared_ptr<coro_io::io_context_pool> pool_;
    std::unique_ptr<coro_io::period_timer> timer_;
    bool stopped_ = false;  // touched only on the loop's thread
    std::atomic<bool> loop_started_{false};
    std::mutex loop_mutex_;  // the loop's start and stop
    bool loop_stopped_ = false;
    std::error_code loop_failure_;
};

// Gathers the metrics of several managers, in the order the managers are named.
template <typename... Managers>
struct metric_collector_t {
    static metric_list get_all_metrics() {
        metric_list out;
        (append(out, Managers::instance()->collect()), ...);
        return out;
    }
    static metric_list filter_metrics(const metric_filter_options& options) {
        return manager_helper::filter_metrics(get_all_metrics(), options);
    }

private:
    static void append(metric_list& out, metric_list more) {
        for (auto& m : more) {
            out.push_back(std::move(m));
        }
    }
};

using system_metric_manager = static_metric_manager<zdq_system_tag_t>;
using default_static_metric_manager = static_metric_manager<zdq_default_metric_tag_t>;
using default_dynamic_metric_manager = dynamic_metric_manager<zdq_dynamic_metric_tag_t>;

}  // namespace zdq::metric
