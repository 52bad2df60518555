#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "metric/thread_local_value.h"

// The base of every metric, the limits that all metrics share, and the pieces of the
// Prometheus text form that every kind writes. Metrics are updated from any thread; their
// names, help texts and label names are fixed at construction.

namespace zdq::metric {

enum metric_type : int { counter_type = 0, gauge_type = 1, histogram_type = 2, summary_type = 3 };

// Registration limit on the number of live metric objects.
inline std::atomic<int64_t> zdq_metric_capacity{10000000};
// Seconds without an update after which a labelled series is removed; 0: never.
inline std::atomic<int64_t> zdq_label_max_age{0};
// Seconds between two runs of the dynamic manager's expiry check.
inline std::atomic<int64_t> zdq_label_check_expire_duration{60};
// Series a dynamic metric holds at most; an update that would add one more is dropped.
inline std::atomic<int64_t> zdq_label_max_series{100000};

// The clock of series updates and of the expiry check, in nanoseconds of the monotonic
// clock; replaceable so that expiry can be exercised without waiting.
inline int64_t steady_now_ns() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
inline std::atomic<int64_t (*)() noexcept> g_label_clock{&steady_now_ns};
inline int64_t label_clock_now() noexcept { return g_label_clock.load(std::memory_order_relaxed)(); }

inline std::string_view type_word(int type) {
    switch (type) {
        case counter_type:
            return "counter";
        case gauge_type:
            return "gauge";
        case histogram_type:
            return "histogram";
        case summary_type:
            return "summary";
        default:
            return "unknown";
    }
}

// Text form escaping: a backslash and a line feed always (so no text can end its line or
// start another), a double quote too inside quoted label values and in names.
inline void append_text_escaped(std::string& out, std::string_view s, bool escape_quote) {
    for (char c : s) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '"' && escape_quote) {
            out += "\\\"";
        } else {
            out += c;
        }
    }
}

// The label set of a sample line: a single space without labels, otherwise
// {name="value",...} and a space.
inline void append_label_set(std::string& out, const std::vector<std::string>& names,
                             const std::vector<std::string_view>& values) {
    if (names.empty()) {
        out += ' ';
        return;
    }
    out += '{';
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != 0) {
            out += ',';
        }
        append_text_escaped(out, names[i], true);
        out += "=\"";
        append_text_escaped(out, i < values.size() ? values[i] : std::string_view{}, true);
        out += '"';
    }
    out += "} ";
}

// printf formatting of a double ("%f" for the text form, "%g" for JSON).
inline void append_double(std::string& out, const char* format, double value) {
    char small[64];
    int n = std::snprintf(small, sizeof small, format, value);
    if (n < 0) {
        throw std::runtime_error("cannot format a metric value");
    }
    if (static_cast<std::size_t>(n) < sizeof small) {
        out.append(small, static_cast<std::size_t>(n));
        return;
    }
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), format, value);
    out.append(big.data(), static_cast<std::size_t>(n));
}

class metric_t {
public:
    // label_names and label_values are a static metric's fixed labels (as many values as
    // names) or a dynamic metric's label names (no values).
    metric_t(int type, std::string name, std::string help, std::vector<std::string> label_names = {},
             std::vector<std::string> label_values = {}, std::map<std::string, std::string> static_labels = {})
        : type_(type),
          name_(std::move(name)),
          help_(std::move(help)),
          static_labels_(std::move(static_labels)),
          label_names_(std::move(label_names)),
          label_values_(std::move(label_values)) {
        if (!label_values_.empty() && label_values_.size() != label_names_.size()) {
            throw std::invalid_argument("metric " + name_ + ": label values do not match its label names");
        }
        g_user_metric_count.fetch_add(1);
    }
    virtual ~metric_t() { g_user_metric_count.fetch_sub(1); }
    metric_t(const metric_t&) = delete;
    metric_t& operator=(const metric_t&) = delete;

    virtual bool has_label_value(const std::string& value) {
        for (const auto& v : label_values_) {
            if (v == value) {
                return true;
            }
        }
        return false;
    }
    virtual void clean_expired_label() {}
    virtual bool has_label_value(const std::vector<std::string>& values) { return label_values_ == values; }
    virtual bool has_label_value(const std::regex& pattern) {
        for (const auto& v : label_values_) {
            if (std::regex_match(v, pattern)) {
                return true;
            }
        }
        return false;
    }
    virtual void remove_label_value(const std::map<std::string, std::string>& /*labels*/) {}
    // Appends the metric's Prometheus text, or nothing.
    virtual void serialize(std::string& /*out*/) {}
    // Appends the metric's JSON object, or nothing; out is unchanged when it throws.
    virtual void serialize_to_json(std::string& /*out*/) {}

    int metric_type() const noexcept { return type_; }
    const std::string& str_name() const noexcept { return name_; }
    const std::string& help() const noexcept { return help_; }
    const std::map<std::string, std::string>& get_static_labels() const noexcept { return static_labels_; }
    const std::vector<std::string>& labels_name() const noexcept { return label_names_; }
    const std::vector<std::string>& labels_value() const noexcept { return label_values_; }

    // "# HELP <name> <help>" and "# TYPE <name> <type word>", each ended by a line feed.
    void serialize_head(std::string& out) const {
        out += "# HELP ";
        append_text_escaped(out, name_, true);
        out += ' ';
        append_text_escaped(out, help_, false);
        out += "\n# TYPE ";
        append_text_escaped(out, name_, true);
        out += ' ';
        out += type_word(type_);
        out += '\n';
    }

    // The head lines and then the sample lines, or nothing when there are no lines.
    void serialize_with_head(std::string& out, const std::string& lines) const {
        if (!lines.empty()) {
            serialize_head(out);
            out += lines;
        }
    }

    // Metric objects alive in the process.
    static inline std::atomic<int64_t> g_user_metric_count{0};

protected:
    int type_;
    std::string name_;
    std::string help_;
    std::map<std::string, std::string> static_labels_;
    std::vector<std::string> label_names_;
    std::vector<std::string> label_values_;
};

// A metric with a single value, held by the static managers.
class static_metric : public metric_t {
public:
    using metric_t::metric_t;
};

// A metric with labelled series, held by the dynamic manager.
class dynamic_metric : public metric_t {
public:
    using metric_t::metric_t;

    // Series created by all dynamic metrics since start; never decreased. Never destroyed:
    // the system sampling thread, whose state may be made before the count is first used,
    // reads it until that state is torn down at exit.
    static thread_local_value<int64_t>& g_user_metric_label_count() {
        static auto* const count = new thread_local_value<int64_t>(hardware_threads());
        return *count;
    }
};

}  // namespace zdq::metric
