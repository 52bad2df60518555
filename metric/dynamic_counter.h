#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <regex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "metric/json_writer.h"
#include "metric/map_sharded.h"
#include "metric/metric.h"

// Dynamic metrics: one series per distinct combination of label values, made on the first
// update. A series is stamped on every update under its shard's lock, and the expiry check
// removes under the same lock only series that have not been updated for the maximum age,
// so no update is ever lost to expiry. The number of series is bounded: an update that
// would add a series beyond the bound is dropped and reported by its return value.

namespace zdq::metric {

// One series: its label values, its value and the time of its last update (0 until the
// first update made while expiry was on).
template <typename V, std::size_t N>
struct metric_pair {
    std::array<std::string, N> label;
    V value{};
    std::atomic<int64_t> last_update{0};
};

template <typename V, std::size_t N>
class dynamic_metric_impl : public dynamic_metric {
public:
    using pair_t = metric_pair<V, N>;
    using key_t = std::span<const std::string, N>;
    using labels_t = std::array<std::string, N>;

    dynamic_metric_impl(int type, std::string name, std::string help, const std::array<std::string, N>& label_names,
                        int64_t max_series = zdq_label_max_series.load())
        : dynamic_metric(type, std::move(name), std::move(help),
                         std::vector<std::string>(label_names.begin(), label_names.end())),
          max_series_(max_series),
          series_(std::min<uint32_t>(hardware_threads(), 128)) {}

    // Series held now.
    int64_t label_value_count() const noexcept { return size_.load(std::memory_order_relaxed); }
    int64_t max_series() const noexcept { return max_series_; }

    // Runs op(series, made now) under the shard's lock on the series of these label values,
    // made at zero first when absent. False (op not run) when a new series would pass the
    // bound.
    template <typename Op>
    bool update_series(const labels_t& labels, Op&& op) {
        const int64_t max_age = zdq_label_max_age.load(std::memory_order_relaxed);
        return series_.with_shard(key_t(labels), [&](map_t& map, std::atomic<std::size_t>& count) {
            auto it = map.find(key_t(labels));
            const bool made = it == map.end();
            if (made) {
                if (size_.fetch_add(1, std::memory_order_relaxed) >= max_series_) {
                    size_.fetch_sub(1, std::memory_order_relaxed);
                    return false;
                }
                auto fresh = std::make_shared<pair_t>();
                fresh->label = labels;
                g_user_metric_label_count().inc(1);
                it = map.emplace(key_t(fresh->label), std::move(fresh)).first;
                count.fetch_add(1, std::memory_order_relaxed);
            }
            if (max_age > 0) {
                it->second->last_update.store(label_clock_now(), std::memory_order_relaxed);
            }
            op(it->second, made);
            return true;
        });
    }

    // The series of these label values (made at zero when absent, stamped as updated) and
    // whether it was made now; empty when a new series would pass the bound.
    std::pair<std::shared_ptr<pair_t>, bool> try_emplace(const labels_t& labels) {
        std::pair<std::shared_ptr<pair_t>, bool> result;
        update_series(labels, [&](const std::shared_ptr<pair_t>& series, bool made) { result = {series, made}; });
        return result;
    }

    std::vector<std::shared_ptr<pair_t>> copy() { return series_.copy(); }

    bool has_label_value(const std::string& value) override {
        for (const auto& series : copy()) {
            for (const auto& v : series->label) {
                if (v == value) {
                    return true;
                }
            }
        }
        return false;
    }

    bool has_label_value(const std::vector<std::string>& values) override {
        if (values.size() > N) {
            return false;
        }
        labels_t key{};
        for (std::size_t i = 0; i < values.size(); ++i) {
            key[i] = values[i];
        }
        return series_.find(key_t(key)) != nullptr;
    }

    bool has_label_value(const std::regex& pattern) override {
        for (const auto& series : copy()) {
            for (const auto& v : series->label) {
                if (std::regex_match(v, pattern)) {
                    return true;
                }
            }
        }
        return false;
    }

    // Removes the series whose label values equal the given ones; a label name the map does
    // not hold, or holds with an empty value, matches any value. Nothing is removed when the
    // map names none of the metric's labels or holds more entries than it has labels.
    void remove_label_value(const std::map<std::string, std::string>& labels) override {
        if (size_.load() <= 0 || labels.size() > label_names_.size()) {
            return;
        }
        labels_t wanted{};
        std::size_t missing = 0;
        for (std::size_t i = 0; i < N; ++i) {
            auto it = labels.find(label_names_[i]);
            if (it == labels.end()) {
                ++missing;
            } else {
                wanted[i] = it->second;
            }
        }
        if (missing == N) {
            return;
        }
        auto removed = series_.erase_if([&](const key_t&, const std::shared_ptr<pair_t>& series) {
            for (std::size_t i = 0; i < N; ++i) {
                if (!wanted[i].empty() && series->label[i] != wanted[i]) {
                    return false;
                }
            }
            return true;
        });
        size_.fetch_sub(static_cast<int64_t>(removed));
    }

    // Removes the series not updated for zdq_label_max_age seconds or more. A series that
    // has no update time yet (made while expiry was off) gets the current time instead.
    void clean_expired_label() override {
        const int64_t max_age = zdq_label_max_age.load(std::memory_order_relaxed);
        if (max_age <= 0) {
            return;
        }
        const int64_t now = label_clock_now();
        auto removed = series_.erase_if([&](const key_t&, const std::shared_ptr<pair_t>& series) {
            const int64_t last = series->last_update.load(std::memory_order_relaxed);
            if (last == 0) {
                series->last_update.store(now, std::memory_order_relaxed);
                return false;
            }
            return (now - last) / 1000000000 >= max_age;
        });
        size_.fetch_sub(static_cast<int64_t>(removed));
    }

protected:
    // The (label name, label value) pairs of a series, for its JSON record.
    std::vector<std::pair<std::string_view, std::string_view>> json_labels(const pair_t& series) const {
        std::vector<std::pair<std::string_view, std::string_view>> labels;
        for (std::size_t i = 0; i < N; ++i) {
            labels.emplace_back(label_names_[i], series.label[i]);
        }
        return labels;
    }

    struct key_hash {
        std::size_t operator()(const key_t& key) const noexcept {
            uint32_t h = 0;
            for (const auto& v : key) {
                h = h * 131 + zdq::util::my_hash<131>{}(v);
            }
            return h;
        }
    };
    struct shard_hash {
        std::size_t operator()(const key_t& key) const noexcept {
            uint32_t h = 0;
            for (const auto& v : key) {
                h = h * 137 + zdq::util::my_hash<137>{}(v);
            }
            return h;
        }
    };
    struct key_equal {
        bool operator()(const key_t& a, const key_t& b) const noexcept {
            for (std::size_t i = 0; i < N; ++i) {
                if (a[i] != b[i]) {
                    return false;
                }
            }
            return true;
        }
    };
    using map_t = std::unordered_map<key_t, std::shared_ptr<pair_t>, key_hash, key_equal>;

private:
    int64_t max_series_;
    std::atomic<int64_t> size_{0};
    zdq::util::map_sharded_t<map_t, shard_hash> series_;
};

// A labelled counter; its value per series is a signed 64-bit count.
template <std::size_t N = 1>
class basic_dynamic_counter : public dynamic_metric_impl<std::atomic<int64_t>, N> {
    using base = dynamic_metric_impl<std::atomic<int64_t>, N>;

public:
    using typename base::labels_t;
    using typename base::pair_t;

    basic_dynamic_counter(std::string name, std::string help, const std::array<std::string, N>& label_names,
                          int64_t max_series = zdq_label_max_series.load())
        : base(counter_type, std::move(name), std::move(help), label_names, max_series) {}

    // Adds delta (of any sign) to the series of these label values; false when the series
    // did not exist and the metric holds as many series as it may.
    bool inc(const labels_t& labels, int64_t delta = 1) {
        return this->update_series(labels, [delta](const std::shared_ptr<pair_t>& series, bool) {
            series->value.fetch_add(delta, std::memory_order_relaxed);
        });
    }

    // The value of a series, 0 when it does not exist.
    int64_t value(const labels_t& labels) {
        int64_t out = 0;
        for (const auto& series : this->copy()) {
            if (series->label == labels) {
                out = series->value.load(std::memory_order_relaxed);
            }
        }
        return out;
    }

    void serialize(std::string& out) override {
        std::string lines;
        std::string name;
        append_text_escaped(name, this->name_, true);
        for (const auto& series : this->copy()) {
            std::vector<std::string_view> values(series->label.begin(), series->label.end());
            lines += name;
            append_label_set(lines, this->label_names_, values);
            lines += std::to_string(series->value.load(std::memory_order_relaxed));
            lines += '\n';
        }
        this->serialize_with_head(out, lines);
    }

    void serialize_to_json(std::string& out) override {
        auto all = this->copy();
        if (all.empty()) {
            return;
        }
        json_counter_t record{this->name_, this->help_, type_word(this->type_), {}};
        for (const auto& series : all) {
            json_counter_metric_t entry;
            entry.labels = this->json_labels(*series);
            entry.value = series->value.load(std::memory_order_relaxed);
            record.metrics.push_back(std::move(entry));
        }
        std::string text;
        to_json(record, text);
        out += text;
    }
};

using dynamic_counter_1t = basic_dynamic_counter<1>;

}  // namespace zdq::metric
