#pragma once

#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "coroutine/coro_io/io_context_pool.h"
#include "coroutine/coro_io/period_timer.h"
#include "metric/counter.h"
#include "metric/metric.h"
#include "metric/metric_manager.h"

// Gauges about the running process and the machine, registered in the system manager and
// sampled at once and then every second on an event loop of their own: CPU use (in whole
// processors' worth of time, truncated), memory, the IO totals as the kernel counts them,
// process identity, thread count, load averages and the library's own metric and label
// counts.

namespace zdq::metric {

namespace detail {

enum class system_gauge_kind { int64, real };

struct system_gauge_def {
    const char* name;
    system_gauge_kind kind;
};

// The gauges in registration order.
inline constexpr system_gauge_def system_gauges[] = {
    {"zdq_process_cpu_usage", system_gauge_kind::int64},
    {"zdq_process_cpu_usage_system", system_gauge_kind::int64},
    {"zdq_process_cpu_usage_user", system_gauge_kind::int64},
    {"zdq_process_memory_virtual", system_gauge_kind::int64},
    {"zdq_process_memory_resident", system_gauge_kind::int64},
    {"zdq_process_memory_shared", system_gauge_kind::int64},
    {"zdq_process_uptime", system_gauge_kind::int64},
    {"zdq_pid", system_gauge_kind::int64},
    {"zdq_ppid", system_gauge_kind::int64},
    {"zdq_pgrp", system_gauge_kind::int64},
    {"zdq_thread_count", system_gauge_kind::int64},
    {"zdq_process_priority", system_gauge_kind::int64},
    {"zdq_user_metric_count", system_gauge_kind::int64},
    {"zdq_user_metric_labels", system_gauge_kind::int64},
    {"zdq_summary_failed_count", system_gauge_kind::int64},
    {"zdq_system_loadavg_1m", system_gauge_kind::real},
    {"zdq_system_loadavg_5m", system_gauge_kind::real},
    {"zdq_system_loadavg_15m", system_gauge_kind::real},
    {"zdq_process_io_read_bytes_second", system_gauge_kind::int64},
    {"zdq_process_io_write_bytes_second", system_gauge_kind::int64},
    {"zdq_process_io_read_second", system_gauge_kind::int64},
    {"zdq_process_io_write_second", system_gauge_kind::int64},
};

// Fields 1, 4, 5, 18 and 20 of a stat line.
struct proc_stat_fields {
    int64_t pid = 0;
    int64_t ppid = 0;
    int64_t pgrp = 0;
    int64_t priority = 0;
    int64_t threads = 0;
};

// Reads one whole signed decimal number at p (leading blanks allowed); false when there is none.
inline bool read_int(const char*& p, const char* end, int64_t& out) {
    while (p < end && (*p == ' ' || *p == '\t')) {
        ++p;
    }
    const char* start = p;
    if (p < end && (*p == '-' || *p == '+')) {
        ++p;
    }
    const char* digits = p;
    int64_t value = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        const int d = *p - '0';
        if (value > (INT64_MAX - d) / 10) {
            return false;
        }
        value = value * 10 + d;
        ++p;
    }
    if (p == digits || (p < end && *p != ' ' && *p != '\t' && *p != '\n')) {
        return false;
    }
    out = *start == '-' ? -value : value;
    return true;
}

// A "/proc/<pid>/stat" line. The command name (field 2) is whatever lies between the first
// "(" and the last ")": it may itself hold blanks and parentheses, so the fields after it
// are counted from the last ")".
inline bool parse_proc_stat(std::string_view line, proc_stat_fields& out) {
    const std::size_t open = line.find('(');
    const std::size_t close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return false;
    }
    const char* p = line.data();
    if (!read_int(p, line.data() + open, out.pid) || p + 1 != line.data() + open) {
        return false;
    }
    p = line.data() + close + 1;
    const char* end = line.data() + line.size();
    // Field 3 is the one-letter state.
    if (end - p < 3 || p[0] != ' ' || p[1] == ' ' || p[2] != ' ') {
        return false;
    }
    p += 2;
    int64_t fields[18];  // fields 4 to 20
    for (auto& f : fields) {
        if (!read_int(p, end, f)) {
            return false;
        }
    }
    out.ppid = fields[0];
    out.pgrp = fields[1];
    out.priority = fields[14];
    out.threads = fields[16];
    return true;
}

// The first four counters of "/proc/<pid>/io" (characters read and written, read and write
// calls), only when the seven "label: value" lines it starts with are all there.
struct proc_io_fields {
    int64_t read_bytes = 0;
    int64_t write_bytes = 0;
    int64_t read_calls = 0;
    int64_t write_calls = 0;
};

inline bool parse_proc_io(std::string_view text, proc_io_fields& out) {
    int64_t values[7];
    const char* p = text.data();
    const char* end = p + text.size();
    for (auto& v : values) {
        while (p < end && *p != ':') {
            ++p;
        }
        if (p == end || *p != ':' || !read_int(++p, end, v) || v < 0) {
            return false;
        }
    }
    out = {values[0], values[1], values[2], values[3]};
    return true;
}

// Whitespace-separated numbers; a number that cannot be read counts as 0.
template <typename T, std::size_t N>
inline void parse_numbers(const std::string& text, T (&out)[N]) {
    std::istringstream in(text);
    for (auto& v : out) {
        if (!(in >> v)) {
            v = 0;
        }
    }
}

struct process_cpu_times {
    int64_t user_us = 0;
    int64_t system_us = 0;
};

inline int64_t wall_clock_us() {
    timeval tv{};
    ::gettimeofday(&tv, nullptr);
    return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

inline process_cpu_times own_cpu_times() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return {static_cast<int64_t>(usage.ru_utime.tv_sec) * 1000000 + usage.ru_utime.tv_usec,
            static_cast<int64_t>(usage.ru_stime.tv_sec) * 1000000 + usage.ru_stime.tv_usec};
}

// Where the samplers read from; tests point them at fixtures and fake clocks.
struct system_sources {
    std::string statm = "/proc/self/statm";
    std::string io = "/proc/self/io";
    std::string stat = "/proc/self/stat";
    std::string loadavg = "/proc/loadavg";
    std::function<int64_t()> clock_us = &wall_clock_us;
    std::function<process_cpu_times()> cpu_times = &own_cpu_times;
};

// The first line of a small file; false when it cannot be opened or read.
inline bool read_text(const std::string& path, std::string& out, bool first_line_only) {
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    if (first_line_only) {
        return static_cast<bool>(std::getline(in, out));
    }
    std::ostringstream all;
    all << in.rdbuf();
    out = all.str();
    return !in.bad();
}

// Registers the gauges of the table in `manager`; a name already registered stays as it was.
template <typename Manager>
void register_system_metrics(Manager& manager) {
    for (const auto& g : system_gauges) {
        if (manager.template get_metric_static<metric_t>(g.name) != nullptr) {
            continue;
        }
        if (g.kind == system_gauge_kind::real) {
            manager.template create_metric_static<gauge_d>(g.name, "");
        } else {
            manager.template create_metric_static<gauge_t>(g.name, "");
        }
    }
}

// The sampling state: the baseline of the CPU use, the page size and the gauge
// handles, all under one lock, since the timer's passes on the sampling thread and direct
// calls on other threads may meet.
template <typename Manager>
class system_sampler {
public:
    explicit system_sampler(std::shared_ptr<Manager> manager, system_sources sources = {})
        : manager_(std::move(manager)), sources_(std::move(sources)) {}

    // CPU time used since the previous call over the wall time between them, in whole
    // processors: truncated toward zero, so half a processor reads 0 and 2.7 read 2.
    void stat_cpu() {
        std::lock_guard<std::mutex> guard(mutex_);
        const process_cpu_times t = sources_.cpu_times();
        const int64_t now = sources_.clock_us();
        if (cpu_last_wall_ == 0 || now < cpu_last_wall_) {
            cpu_last_wall_ = now;  // first pass, or the wall clock was set back: start over
            cpu_last_ = t;
            return;
        }
        if (now == cpu_last_wall_) {
            return;
        }
        const double elapsed = static_cast<double>(now - cpu_last_wall_);
        const double user = static_cast<double>(t.user_us - cpu_last_.user_us);
        const double system = static_cast<double>(t.system_us - cpu_last_.system_us);
        set_int("zdq_process_cpu_usage", static_cast<int64_t>((user + system) / elapsed));
        set_int("zdq_process_cpu_usage_system", static_cast<int64_t>(system / elapsed));
        set_int("zdq_process_cpu_usage_user", static_cast<int64_t>(user / elapsed));
        cpu_last_wall_ = now;
        cpu_last_ = t;
    }

    void stat_memory() {
        std::lock_guard<std::mutex> guard(mutex_);
        if (page_size_ == 0) {
            const long size = ::sysconf(_SC_PAGESIZE);
            page_size_ = size > 0 ? size : 4096;
        }
        std::string text;
        if (!read_text(sources_.statm, text, true)) {
            return;
        }
        int64_t pages[3];
        parse_numbers(text, pages);
        set_int("zdq_process_memory_virtual", pages[0] * page_size_);
        set_int("zdq_process_memory_resident", pages[1] * page_size_);
        set_int("zdq_process_memory_shared", pages[2] * page_size_);
    }

    // Characters read and written and read and write calls, the totals since the process
    // started as the file holds them (the gauges' names notwithstanding, no rates).
    void stat_io() {
        std::lock_guard<std::mutex> guard(mutex_);
        std::string text;
        proc_io_fields io;
        if (!read_text(sources_.io, text, false) || !parse_proc_io(text, io)) {
            return;
        }
        set_int("zdq_process_io_read_bytes_second", io.read_bytes);
        set_int("zdq_process_io_write_bytes_second", io.write_bytes);
        set_int("zdq_process_io_read_second", io.read_calls);
        set_int("zdq_process_io_write_second", io.write_calls);
    }

    void stat_avg_load() {
        std::lock_guard<std::mutex> guard(mutex_);
        std::string text;
        if (!read_text(sources_.loadavg, text, true)) {
            return;
        }
        double load[3];
        parse_numbers(text, load);
        set_real("zdq_system_loadavg_1m", load[0]);
        set_real("zdq_system_loadavg_5m", load[1]);
        set_real("zdq_system_loadavg_15m", load[2]);
    }

    // Process identity and thread count. Only the timer's passes count towards the uptime,
    // so a direct call does not make the process look older.
    void process_status(bool timed_pass = false) {
        std::lock_guard<std::mutex> guard(mutex_);
        std::string line;
        proc_stat_fields f;
        if (!read_text(sources_.stat, line, true) || !parse_proc_stat(line, f)) {
            return;
        }
        if (timed_pass) {
            if (auto g = handle<gauge_t>("zdq_process_uptime")) {
                g->inc(1);
            }
        }
        set_int("zdq_process_priority", f.priority);
        set_int("zdq_pid", f.pid);
        set_int("zdq_ppid", f.ppid);
        set_int("zdq_pgrp", f.pgrp);
        set_int("zdq_thread_count", f.threads);
    }

    void stat_metric() {
        std::lock_guard<std::mutex> guard(mutex_);
        set_int("zdq_user_metric_count", metric_t::g_user_metric_count.load());
        set_int("zdq_user_metric_labels", dynamic_metric::g_user_metric_label_count().value());
    }

    // One timed pass: every sampler in turn.
    void pass() {
        stat_cpu();
        stat_memory();
        stat_io();
        stat_avg_load();
        process_status(true);
        stat_metric();
    }

private:
    // Looked up by name on first use and kept; a gauge not (yet) registered is left out.
    template <typename G>
    std::shared_ptr<G> handle(const char* name) {
        auto& slot = handles_[name];
        if (!slot) {
            slot = manager_->template get_metric_static<metric_t>(name);
        }
        return std::dynamic_pointer_cast<G>(slot);
    }
    void set_int(const char* name, int64_t value) {
        if (auto g = handle<gauge_t>(name)) {
            g->update(value);
        }
    }
    void set_real(const char* name, double value) {
        if (auto g = handle<gauge_d>(name)) {
            g->update(value);
        }
    }

    std::shared_ptr<Manager> manager_;
    system_sources sources_;
    std::mutex mutex_;
    std::unordered_map<std::string_view, std::shared_ptr<metric_t>> handles_;
    int64_t cpu_last_wall_ = 0;
    process_cpu_times cpu_last_;
    int64_t page_size_ = 0;
};

inline system_sampler<system_metric_manager>& process_sampler() {
    static system_sampler<system_metric_manager> sampler(system_metric_manager::instance());
    return sampler;
}

inline void stat_cpu() { process_sampler().stat_cpu(); }
inline void stat_memory() { process_sampler().stat_memory(); }
inline void stat_io() { process_sampler().stat_io(); }
inline void stat_avg_load() { process_sampler().stat_avg_load(); }
inline void process_status() { process_sampler().process_status(); }
inline void stat_metric() { process_sampler().stat_metric(); }

// Set once the sampling has been stopped for the process's exit.
inline std::atomic<bool> g_timer_has_cancel{false};

// One pass, then the timer armed for the next one a second later on the sampling thread.
inline void start_stat(std::shared_ptr<coro_io::period_timer> timer, std::shared_ptr<system_metric_manager> manager,
                       thread_local_value<int64_t>& label_count) {
    process_sampler().pass();
    timer->expires_after(std::chrono::seconds(1));
    timer->async_wait([timer, manager, &label_count](const std::error_code& ec) {
        if (ec || g_timer_has_cancel.load()) {
            return;
        }
        start_stat(timer, manager, label_count);
    });
}

// The sampling thread and its timer; stopped by stop_system_metric, at the latest when
// destroyed at exit.
struct system_timer_state {
    std::shared_ptr<coro_io::io_context_pool> pool = coro_io::create_io_context_pool(1);
    std::shared_ptr<coro_io::period_timer> timer = std::make_shared<coro_io::period_timer>(pool->next_executor());
    std::once_flag stopped;

    // Waits until the sampling thread has ended; once only.
    void stop() {
        std::call_once(stopped, [this] {
            // The timer is only touched on its own thread: cancel there, then let the loop end.
            pool->executor(0)->schedule([t = timer] {
                g_timer_has_cancel.store(true);
                t->cancel();
            });
            pool->stop();
        });
    }
    ~system_timer_state();
};

// The started sampling, if any.
inline std::atomic<system_timer_state*> g_system_timer{nullptr};

inline system_timer_state::~system_timer_state() {
    g_system_timer.store(nullptr);
    stop();
}

}  // namespace detail

// Registers the process and system gauges in the system manager and starts sampling them
// every second. Once per process: later calls do nothing, as registering while the sampling
// thread reads the manager is not safe. Gives the reason when the sampling thread could not
// start (then nothing samples; every call gives the same reason).
inline std::error_code start_system_metric() {
    static std::once_flag once;
    static std::error_code failure;
    std::call_once(once, [] {
        auto manager = system_metric_manager::instance();
        detail::register_system_metrics(*manager);
        // Made before the timer state, so that at exit the sampling stops before the
        // sampler goes away.
        detail::process_sampler();
        static detail::system_timer_state state;
        if (const std::error_code failed = state.pool->start_result()) {
            failure = failed;
            return;
        }
        detail::start_stat(state.timer, manager, dynamic_metric::g_user_metric_label_count());
        detail::g_system_timer.store(&state);
    });
    return failure;
}

// Ends the sampling for good, waiting for its thread (a program ends it before main
// returns); the gauges keep their last values. Nothing when it never started.
inline void stop_system_metric() {
    if (auto* state = detail::g_system_timer.load()) {
        state->stop();
    }
}

}  // namespace zdq::metric
