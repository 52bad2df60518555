/*
 * Counts float observations in buckets spaced by magnitude and turns the counts into approximate
 * quantiles, a sum and a count, written as text or JSON. An observation is encoded to a bucket
 * code and added to the current one of two windows; a read merges the non-empty buckets of both
 * windows in ascending order and walks them once, so the quantile list must be sorted beforehand.
 * Recording and reading both start by ageing the windows, so a read may change state too. The
 * quantile list given to init is borrowed: its owner has to keep it alive and unchanged.
 */
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "metric/dynamic_counter.h"
#include "metric/json_writer.h"
#include "metric/metric.h"

// Summaries: quantiles, count and sum of the recent observations. Observations are kept in
// a lock-free table of logarithmic buckets (7 significant bits of the magnitude, so the
// relative error of a quantile is below 1/64), aged through two windows that take turns:
// an observation counts until the second rotation after it, between half the maximum age
// and the whole of it under steady use.

namespace zdq::metric {
namespace detail {

// Bucket codes: bit 13 the sign, bits 6-12 an exponent E, bits 0-5 a fraction F. E = 0 is
// zero, E = 127 the clamp 2^64, otherwise 2^(E - 63) * (1 + F / 64).
constexpr int kCodes = 16384;
// Codes from here up are negative values. Window keys run from -8192 to 8191, so this number also
// lies above every key and stat uses it as its end marker.
constexpr int kHalf = 8192;

constexpr float decode_code(int code) {
    const uint32_t sign = code >= kHalf ? 0x80000000u : 0;
    const int c = code % kHalf;
    const int e = c >> 6;
    const int f = c & 63;
    if (e == 0) {
        // The fraction is ignored here: encode_value spreads magnitudes below 2^-62 over up to 64
        // codes per sign, and they read back as zero with the sign kept.
        return std::bit_cast<float>(sign);
    }
    if (e == 127) {
        return std::bit_cast<float>(sign | (191u << 23));
    }
    // E is the float's own exponent field less 64, and F is the top six of its 23 mantissa bits.
    // Code 4452 splits into E = 69 and F = 36, which gives 2^6 * (1 + 36/64) = 100.
    return std::bit_cast<float>(sign | (static_cast<uint32_t>(e + 64) << 23) | (static_cast<uint32_t>(f) << 17));
}

inline const std::array<float, kCodes>& get_decode_table() {
    // Built at compile time, so decoding during a read is a plain array access.
    static constexpr std::array<float, kCodes> table = [] {
        std::array<float, kCodes> t{};
        for (int i = 0; i < kCodes; ++i) {
            t[i] = decode_code(i);
        }
        return t;
    }();
    return table;
}

constexpr int encode_value(float x) {
    const auto bits = std::bit_cast<uint32_t>(x);
    const int sign = static_cast<int>(bits >> 31);
    const int e = static_cast<int>((bits >> 23) & 0xFF);
    // The clamp keeps infinities and NaN out of stat's sum: they count as 2^64 with the sign of
    // their sign bit, under code 8128 or 16320.
    if (e >= 191) {  // 2^64 and above, infinities and NaN
        return sign * kHalf + 127 * 64;
    }
    const int exponent = e >= 65 ? e - 64 : 0;
    // Dropping the lower 17 mantissa bits rounds the magnitude down to the start of its bucket:
    // 1.01 has e = 127 and fraction 0, so it gets code 63 * 64 = 4032 and reads back as 1.0.
    const int fraction = static_cast<int>((bits >> 17) & 63);
    return sign * kHalf + exponent * 64 + fraction;
}

// The decoded value of a key of a window's statistics (key = code in the non-negative half,
// key = -(code - 8192 + 1) in the negative half).
inline float decode_key(int key) { return get_decode_table()[key >= 0 ? key : kHalf - 1 - key]; }

// C: the bucket counter. A bucket of counters narrower than 64 bits takes an observation
// only while it holds at most BucketLimit; later ones move to the nearest bucket with room.
template <typename C, uint64_t BucketLimit = 4290000000ull>
class summary_impl {
public:
    using counter_type = C;
    // The default stays about 4.9 million below the 32-bit maximum. record_bounded adds before it
    // checks, so that many threads may overshoot a full bucket at once without wrapping it.
    static constexpr uint64_t kBucketLimit = BucketLimit;

    summary_impl() = default;
    summary_impl(int64_t max_age_seconds, const std::vector<double>* quantiles) { init(max_age_seconds, quantiles); }
    summary_impl(const summary_impl&) = delete;
    summary_impl& operator=(const summary_impl&) = delete;

    void init(int64_t max_age_seconds, const std::vector<double>* quantiles) {
        // An age of 60 gives 30000 ms. An age of 0 turns ageing off in refresh, and a negative one
        // becomes a huge positive half age through the unsigned shift, so it is never reached.
        half_age_ms_ = static_cast<int64_t>(static_cast<uint64_t>(max_age_seconds * 1000) >> 1);
        last_refresh_.store(label_clock_now(), std::memory_order_relaxed);
        quantiles_ = quantiles;
    }

    void record(float value) {
        // Ageing comes first, so that after a long pause the value goes into the window that is
        // current now and is not cleared along with the stale ones.
        refresh();
        const int code = encode_value(value);
        data_t& window = window_at(index_.load(std::memory_order_acquire));
        // A 64-bit counter would need 2^64 observations in one bucket to wrap, so it goes without
        // the limit check.
        if constexpr (sizeof(C) >= 8) {
            window.counter(code).fetch_add(1, std::memory_order_relaxed);
        } else {
            record_bounded(window, code);
        }
    }

    // One value per quantile, in list order; sum and count of the observations of both
    // windows.
    std::vector<float> stat(double& sum, uint64_t& count) {
        refresh();
        sum = 0;
        count = 0;
        std::vector<std::pair<int16_t, uint64_t>> a, b;
        data_t* w0 = windows_[0].load(std::memory_order_acquire);
        data_t* w1 = windows_[1].load(std::memory_order_acquire);
        if (w0 != nullptr) {
            // count grows by the same loads that fill the list, so it equals the total of the
            // listed entries even while other threads record. The walk below relies on this to
            // reach its targets.
            w0->stat(count, a);
        }
        if (w1 != nullptr) {
            w1->stat(count, b);
        }
        const std::size_t nq = quantiles_ == nullptr ? 0 : quantiles_->size();
        std::vector<float> result(nq, 0.0f);
        // With nothing left in the windows, every quantile is reported as 0.
        if ((w0 == nullptr && w1 == nullptr) || count == 0) {
            return result;
        }
        // Each list ends in a marker above every real key. The merge therefore never steps past
        // the end of one list while the other still has entries.
        a.emplace_back(kHalf, 0);
        b.emplace_back(kHalf, 0);
        std::size_t ia = 0, ib = 0;
        // The next entry of the merge; false at the end markers.
        auto next = [&](std::pair<int16_t, uint64_t>& out) {
            const auto& ha = a[ia];
            const auto& hb = b[ib];
            if (ha.first == kHalf && hb.first == kHalf) {
                return false;
            }
            // A key present in both windows comes out as two entries in a row. That does no harm,
            // since both decode to the same value and their counts simply add up.
            bool takeA = ha.first < hb.first || (ha.first == hb.first && ha.second <= hb.second);
            out = takeA ? a[ia++] : b[ib++];
            return true;
        };
        // Lowest value a bucket can decode to. A negative or NaN quantile met before any entry has
        // been taken reports this.
        float last = -std::ldexp(1.0f, 64);
        double cumulative = 0;
        auto add = [&](const std::pair<int16_t, uint64_t>& entry) {
            cumulative += static_cast<double>(entry.second);
            last = decode_key(entry.first);
            // The sum is built from decoded bucket values, not from the observations, so it shares
            // their rounding: three observations of 1.01 add 3.0.
            sum += static_cast<double>(static_cast<float>(entry.second) * last);
        };
        for (std::size_t i = 0; i < nq; ++i) {
            const double q = (*quantiles_)[i];
            if (std::isnan(q) || q < 0) {
                result[i] = last;
                continue;
            }
            // The target is the rank to reach. With 1 seen three times, 2 five times and 4 twice,
            // count is 10: q = 0.5 needs rank 5, which the running total passes at 8, giving 2; q
            // = 0.9 needs rank 9, reached at 10, giving 4.
            const double target = q > 1    ? static_cast<double>(count)
                                  : q == 0 ? 1.0
                                           : std::min<double>(count, q * static_cast<double>(count));
            std::pair<int16_t, uint64_t> entry;
            // The running total and the merge position carry over from one quantile to the next
            // and never go back. This is why the list must be ascending; a quantile whose rank is
            // already covered reuses the last value.
            while (cumulative < target && next(entry)) {
                add(entry);
            }
            result[i] = last;
        }
        std::pair<int16_t, uint64_t> entry;
        // Entries above the highest quantile still belong to the sum.
        while (next(entry)) {
            add(entry);
        }
        return result;
    }

    // No other thread may be recording or reading by now, since the windows and their pieces are
    // freed without any check.
    ~summary_impl() {
        delete windows_[0].load();
        delete windows_[1].load();
    }

private:
    struct piece_t {
        // 128 pieces of 128 counters cover the 16384 codes. A piece spans two powers of two, so
        // values of similar size need only a few pieces.
        std::array<std::atomic<C>, 128> counters{};
    };

    struct data_t {
        std::array<std::atomic<piece_t*>, 128> pieces{};

        ~data_t() {
            for (auto& p : pieces) {
                delete p.load();
            }
        }

        std::atomic<C>& counter(int code) {
            auto& slot = pieces[code / 128];
            piece_t* p = slot.load(std::memory_order_acquire);
            if (p == nullptr) {
                auto* fresh = new piece_t();
                // When two threads create the same piece, one exchange wins. The failed one loads
                // the winner's pointer into p, so the loser deletes its own piece and counts in
                // the shared one.
                if (slot.compare_exchange_strong(p, fresh, std::memory_order_acq_rel)) {
                    p = fresh;
                } else {
                    delete fresh;
                }
            }
            return p->counters[code % 128];
        }

        // Zeroes the counters but keeps the pieces: other threads may still hold references into
        // them, and no pointer is replaced before destruction.
        void clear() {
            for (auto& slot : pieces) {
                if (piece_t* p = slot.load(std::memory_order_acquire); p != nullptr) {
                    for (auto& c : p->counters) {
                        c.store(0, std::memory_order_relaxed);
                    }
                }
            }
        }

        // Non-zero buckets in ascending order of value, their counts added to count.
        void stat(uint64_t& count, std::vector<std::pair<int16_t, uint64_t>>& out) const {
            auto emit = [&](int piece, int i, int key) {
                piece_t* p = pieces[piece].load(std::memory_order_acquire);
                if (p == nullptr) {
                    return;
                }
                // Relaxed loads taken one by one: a read during recording may include some new
                // observations and miss others.
                const uint64_t n = p->counters[i].load(std::memory_order_relaxed);
                if (n != 0) {
                    out.emplace_back(static_cast<int16_t>(key), n);
                    count += n;
                }
            };
            for (int piece = 127; piece >= 64; --piece) {
                for (int i = 127; i >= 0; --i) {
                    // In the negative half a higher code means a lower value, so walking it
                    // backwards gives ascending order. The key follows suit: -1.0 has code 12224
                    // and key -4033, the lowest code 8192 has key -1, and so negative zero stays
                    // apart from key 0.
                    emit(piece, i, -(piece * 128 + i - kHalf + 1));
                }
            }
            for (int piece = 0; piece < 64; ++piece) {
                for (int i = 0; i < 128; ++i) {
                    emit(piece, i, piece * 128 + i);
                }
            }
        }
    };

    // A window is allocated on its first observation, with the same exchange as for pieces, so a
    // summary that was never observed holds none.
    data_t& window_at(int index) {
        auto& slot = windows_[index];
        data_t* w = slot.load(std::memory_order_acquire);
        if (w == nullptr) {
            auto* fresh = new data_t();
            if (slot.compare_exchange_strong(w, fresh, std::memory_order_acq_rel)) {
                w = fresh;
            } else {
                delete fresh;
            }
        }
        return *w;
    }

    // A full 32-bit bucket passes the observation to the nearest bucket of the same sign
    // with room, or drops it.
    void record_bounded(data_t& window, int code) {
        auto tryAt = [&](int c) {
            auto& counter = window.counter(c);
            // Adding first and checking the earlier value makes the claim atomic; a separate check
            // would let several threads pass it at once. The price is that a reader may briefly
            // see the extra one before it is taken back.
            if (counter.fetch_add(1, std::memory_order_relaxed) <= kBucketLimit) {
                return true;
            }
            counter.fetch_sub(1, std::memory_order_relaxed);
            return false;
        };
        if (tryAt(code)) {
            return;
        }
        // The search stays within one half of the codes, so an observation never changes sign.
        const int low = code < kHalf ? 0 : kHalf;
        const int high = low + kHalf - 1;
        // Tries the larger magnitude first at each distance: from a full bucket 4032 it goes to
        // 4033, 4031, 4034 and so on, until both directions have left the half.
        for (int k = 1; code + k <= high || code - k >= low; ++k) {
            if (code + k <= high && tryAt(code + k)) {
                return;
            }
            if (code - k >= low && tryAt(code - k)) {
                return;
            }
        }
    }

    void refresh() {
        if (half_age_ms_ <= 0) {
            return;
        }
        int64_t last = last_refresh_.load(std::memory_order_relaxed);
        const int64_t now = label_clock_now();
        // The division brings the clock difference to the milliseconds of half_age_ms_.
        const int64_t elapsed = (now - last) / 1000000;
        // The exchange picks a single thread to rotate. Threads that lose it carry on at once
        // without waiting for the clearing to finish.
        if (elapsed < half_age_ms_ || !last_refresh_.compare_exchange_strong(last, now)) {
            return;
        }
        // With a maximum age of 60 s, a gap of 30 to 60 s rotates once, while a longer one empties
        // both windows. An observation made 29 s after a rotation and followed by silence until 60
        // s is thus dropped at an age of 31 s.
        if (elapsed < 2 * half_age_ms_) {
            const int current = index_.load(std::memory_order_acquire);
            if (data_t* other = windows_[current ^ 1].load(std::memory_order_acquire); other != nullptr) {
                // Cleared before the index moves, so that observations arriving in the new window
                // are not wiped with the old ones.
                other->clear();
            }
            index_.exchange(current ^ 1);
        } else {
            for (auto& w : windows_) {
                if (data_t* d = w.load(std::memory_order_acquire); d != nullptr) {
                    d->clear();
                }
            }
        }
    }

    int64_t half_age_ms_ = 0;
    // Clock reading of the last rotation, not of the last observation; it starts at the time of
    // init.
    std::atomic<int64_t> last_refresh_{0};
    // Not owned, and read by every stat call without a lock; null means no quantiles.
    const std::vector<double>* quantiles_ = nullptr;
    std::array<std::atomic<data_t*>, 2> windows_{};
    std::atomic<int> index_{0};
};

}  // namespace detail

// One summary with its quantiles, for the JSON form.
struct json_summary_metric_t {
    // These are views: the strings behind the names and values must outlive the record until
    // to_json has run.
    std::vector<std::pair<std::string_view, std::string_view>> labels;
    std::vector<std::pair<float, float>> quantiles;
    uint64_t count = 0;
    double sum = 0;
};

struct json_summary_t {
    std::string_view name;
    std::string_view help;
    std::string_view type;
    std::vector<json_summary_metric_t> metrics;
};

inline void to_json(const json_summary_t& record, std::string& out) {
    append_json_head(out, record.name, record.help, record.type);
    for (std::size_t i = 0; i < record.metrics.size(); ++i) {
        const auto& m = record.metrics[i];
        if (i != 0) {
            out += ',';
        }
        out += "{\"labels\":";
        append_json_labels(out, m.labels);
        out += ",\"quantiles\":{";
        for (std::size_t j = 0; j < m.quantiles.size(); ++j) {
            if (j != 0) {
                out += ',';
            }
            out += '"';
            // The quantile was narrowed to float, so 0.99 is really 0.9900000095; the six
            // significant digits of %g bring it back to 0.99.
            append_double(out, "%g", m.quantiles[j].first);
            out += "\":";
            append_double(out, "%g", m.quantiles[j].second);
        }
        out += "},\"count\":";
        out += std::to_string(m.count);
        out += ",\"sum\":";
        append_double(out, "%g", m.sum);
        out += '}';
    }
    // Closes the metrics array and the object around it, after the last entry has closed itself.
    out += "]}";
}

namespace detail {

// name{labels...,quantile="q"} value, one line per quantile.
inline void append_quantile_lines(std::string& out, const std::string& name,
                                  const std::vector<std::string>& label_names,
                                  const std::vector<std::string_view>& label_values,
                                  const std::vector<double>& quantiles, const std::vector<float>& values) {
    // values must hold at least one entry per quantile, in the same order, as stat returns them.
    for (std::size_t i = 0; i < quantiles.size(); ++i) {
        append_text_escaped(out, name, true);
        out += '{';
        for (std::size_t j = 0; j < label_names.size(); ++j) {
            append_text_escaped(out, label_names[j], true);
            out += "=\"";
            // A label name without a value is written with an empty one.
            append_text_escaped(out, j < label_values.size() ? label_values[j] : std::string_view{}, true);
            // The comma can follow every label because the quantile label always comes after them.
            out += "\",";
        }
        out += "quantile=\"";
        append_double(out, "%f", quantiles[i]);
        out += "\"} ";
        append_double(out, "%f", static_cast<double>(values[i]));
        out += '\n';
    }
}

}  // namespace detail

class summary_t : public static_metric {
public:
    summary_t(std::string name, std::string help, std::vector<double> quantiles, int64_t max_age_seconds = 60)
        : static_metric(summary_type, std::move(name), std::move(help)), quantiles_(std::move(quantiles)) {
        // stat needs ascending order, and unique only removes neighbours, so sorting has to come
        // first. Without duplicates, no quantile line is written twice.
        std::sort(quantiles_.begin(), quantiles_.end());
        quantiles_.erase(std::unique(quantiles_.begin(), quantiles_.end()), quantiles_.end());
        impl_.init(max_age_seconds, &quantiles_);
    }

    void observe(float value) {
        // Loading before storing spares busy recording threads a write to a shared cache line on
        // each observation once the flag is set.
        if (!changed_.load(std::memory_order_relaxed)) {
            changed_.store(true, std::memory_order_relaxed);
        }
        impl_.record(value);
    }

    // Overwrites sum and count. Not const, since stat may rotate or clear the windows.
    std::vector<float> get_rates(double& sum, uint64_t& count) { return impl_.stat(sum, count); }
    const std::vector<double>& quantiles() const noexcept { return quantiles_; }

    void serialize(std::string& out) override {
        std::vector<float> values;
        double sum = 0;
        uint64_t count = 0;
        if (!stat_to_write(values, sum, count)) {
            return;
        }
        serialize_head(out);
        std::vector<std::string_view> labelValues(label_values_.begin(), label_values_.end());
        detail::append_quantile_lines(out, name_, label_names_, labelValues, quantiles_, values);
        append_text_escaped(out, name_, true);
        out += "_sum ";
        append_double(out, "%f", sum);
        out += '\n';
        append_text_escaped(out, name_, true);
        out += "_count ";
        out += std::to_string(count);
        out += '\n';
    }

    void serialize_to_json(std::string& out) override {
        std::vector<float> values;
        double sum = 0;
        uint64_t count = 0;
        if (!stat_to_write(values, sum, count)) {
            return;
        }
        json_summary_t record{name_, help_, type_word(type_), {}};
        json_summary_metric_t entry;
        for (std::size_t i = 0; i < label_names_.size() && i < label_values_.size(); ++i) {
            entry.labels.emplace_back(label_names_[i], label_values_[i]);
        }
        for (std::size_t i = 0; i < quantiles_.size(); ++i) {
            entry.quantiles.emplace_back(static_cast<float>(quantiles_[i]), values[i]);
        }
        entry.count = count;
        entry.sum = sum;
        record.metrics.push_back(std::move(entry));
        std::string text;
        to_json(record, text);
        out += text;
    }

private:
    // The statistics, or false when the summary writes nothing: no quantiles, or never
    // observed.
    bool stat_to_write(std::vector<float>& values, double& sum, uint64_t& count) {
        if (quantiles_.empty()) {
            return false;
        }
        values = impl_.stat(sum, count);
        // Once observed, the summary keeps being written after its observations have aged out,
        // with zeros for the quantiles, sum and count.
        return count != 0 || changed_.load();
    }

    std::atomic<bool> changed_{false};
    std::vector<double> quantiles_;
    // Holds a pointer to quantiles_ above, which is therefore declared first and destroyed later.
    detail::summary_impl<uint64_t> impl_;
};

// A labelled summary: one series per label value, with 32-bit bucket counters. Its series
// are bounded, expire and are removed by label like those of the labelled counters.
template <std::size_t N = 1>
class basic_dynamic_summary : public dynamic_metric_impl<detail::summary_impl<uint32_t>, N> {
    using base = dynamic_metric_impl<detail::summary_impl<uint32_t>, N>;

public:
    using typename base::labels_t;
    using typename base::pair_t;

    basic_dynamic_summary(std::string name, std::string help, std::vector<double> quantiles,
                          const std::array<std::string, N>& label_names, int64_t max_age_seconds = 60,
                          int64_t max_series = zdq_label_max_series.load())
        : base(summary_type, std::move(name), std::move(help), label_names, max_series),
          quantiles_(std::move(quantiles)),
          max_age_(max_age_seconds) {
        // Sorted before any series exists, because each of them reads this same list through a
        // pointer.
        std::sort(quantiles_.begin(), quantiles_.end());
    }

    // Records value in the series of these label values; false when the series did not
    // exist and the metric holds as many series as it may.
    bool observe(const labels_t& labels, float value) {
        return this->update_series(labels, [&](const std::shared_ptr<pair_t>& series, bool made) {
            // A new series must be set up before its first record: until init its half age is 0
            // and its quantile pointer null, so it would not age and stat would return no values
            // for the serializers to index.
            if (made) {
                series->value.init(max_age_, &quantiles_);
            }
            series->value.record(value);
        });
    }

    void serialize(std::string& out) override {
        std::string lines;
        for (const auto& series : this->copy()) {
            double sum = 0;
            uint64_t count = 0;
            auto values = series->value.stat(sum, count);
            std::vector<std::string_view> labelValues(series->label.begin(), series->label.end());
            detail::append_quantile_lines(lines, this->name_, this->label_names_, labelValues, quantiles_, values);
            for (const char* suffix : {"_sum", "_count"}) {
                append_text_escaped(lines, this->name_, true);
                lines += suffix;
                append_label_set(lines, this->label_names_, labelValues);
                // The second character tells the suffixes apart: 's' for the sum, 'c' for the
                // count.
                if (suffix[1] == 's') {
                    append_double(lines, "%f", sum);
                } else {
                    lines += std::to_string(count);
                }
                lines += '\n';
            }
        }
        this->serialize_with_head(out, lines);
    }

    void serialize_to_json(std::string& out) override {
        auto all = this->copy();
        if (all.empty()) {
            return;
        }
        json_summary_t record{this->name_, this->help_, type_word(this->type_), {}};
        for (const auto& series : all) {
            json_summary_metric_t entry;
            auto values = series->value.stat(entry.sum, entry.count);
            // A series whose observations have all aged out is left out of the JSON.
            if (entry.count == 0) {
                continue;
            }
            entry.labels = this->json_labels(*series);
            for (std::size_t i = 0; i < quantiles_.size(); ++i) {
                entry.quantiles.emplace_back(static_cast<float>(quantiles_[i]), values[i]);
            }
            record.metrics.push_back(std::move(entry));
        }
        std::string text;
        to_json(record, text);
        out += text;
    }

private:
    // Shared by the series through the pointer given to init, so it must not change after
    // construction.
    std::vector<double> quantiles_;
    int64_t max_age_;
};

using dynamic_summary_1 = basic_dynamic_summary<1>;

}  // namespace zdq::metric
