#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>

#include "metric/json_writer.h"
#include "metric/metric.h"
#include "metric/thread_local_value.h"

// Static counters and gauges: one value spread over per-thread cells. They take no lock:
// an inc is one atomic add on the calling thread's cell.

namespace zdq::metric {

inline uint32_t default_counter_shards() { return std::min<uint32_t>(hardware_threads(), 128); }

template <typename T>
class basic_static_counter : public static_metric {
    static_assert(std::is_same_v<T, int64_t> || std::is_same_v<T, double>, "a counter holds int64_t or double");

public:
    basic_static_counter(std::string name, std::string help, uint32_t shards = default_counter_shards())
        : basic_static_counter(counter_type, std::move(name), std::move(help), shards) {}

    // Adds delta to the calling thread's cell; a negative delta is ignored.
    void inc(T delta = 1) {
        if (delta < 0) {
            return;
        }
        // A thread's first inc of this counter always takes the slow path, so marking
        // there is enough and keeps the shared flag off the fast path.
        if (!cells_.try_inc(delta)) {
            mark_changed();
            cells_.inc_slow(delta);
        }
    }

    // Sets the value (an inc on another thread at the same time may be lost).
    void update(T value) {
        mark_changed();
        cells_.update(value);
    }

    T value() const { return cells_.value(); }
    bool changed() const noexcept { return changed_.load(std::memory_order_relaxed); }

    void serialize(std::string& out) override {
        T sum = value();
        if (skipped(sum)) {
            return;
        }
        serialize_head(out);
        std::vector<std::string_view> values(label_values_.begin(), label_values_.end());
        out += name_for_text();
        append_label_set(out, label_names_, values);
        if constexpr (std::is_same_v<T, double>) {
            append_double(out, "%f", sum);
        } else {
            out += std::to_string(sum);
        }
        out += '\n';
    }

    void serialize_to_json(std::string& out) override {
        T sum = value();
        if (skipped(sum)) {
            return;
        }
        json_counter_t record{name_, help_, type_word(type_), {}};
        json_counter_metric_t entry;
        for (const auto& [k, v] : static_labels_) {
            entry.labels.emplace_back(k, v);
        }
        entry.value = sum;
        record.metrics.push_back(std::move(entry));
        std::string text;
        to_json(record, text);
        out += text;
    }

protected:
    basic_static_counter(int type, std::string name, std::string help, uint32_t shards)
        : static_metric(type, std::move(name), std::move(help)), cells_(shards == 0 ? 1 : shards) {}

private:
    // A metric never touched stays out of every output.
    bool skipped(T sum) const {
        if constexpr (std::is_same_v<T, double>) {
            if (std::isnan(sum)) {
                return false;
            }
        }
        return sum == 0 && !changed();
    }
    std::string name_for_text() const {
        std::string s;
        append_text_escaped(s, name_, true);
        return s;
    }
    void mark_changed() {
        if (!changed_.load(std::memory_order_relaxed)) {
            changed_.store(true, std::memory_order_relaxed);
        }
    }

    std::atomic<bool> changed_{false};
    thread_local_value<T> cells_;
};

template <typename T>
class basic_static_gauge : public basic_static_counter<T> {
public:
    basic_static_gauge(std::string name, std::string help, uint64_t shards = 2)
        : basic_static_counter<T>(gauge_type, std::move(name), std::move(help),
                                  static_cast<uint32_t>(std::min<uint64_t>(shards, UINT32_MAX))) {}
};

using counter_t = basic_static_counter<int64_t>;
using counter_d = basic_static_counter<double>;
using gauge_t = basic_static_gauge<int64_t>;
using gauge_d = basic_static_gauge<double>;

}  // namespace zdq::metric
