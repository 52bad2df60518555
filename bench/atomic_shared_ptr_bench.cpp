// Loads of a shared pointer by 8 readers while 1 writer keeps replacing it: the lock-free
// atomic_shared_ptr against libstdc++'s std::atomic<std::shared_ptr> and a shared_mutex
// guarding a copy. Time is per load on each reader thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "coroutine/util/atomic_shared_ptr.h"

namespace {

using Payload = std::vector<int>;

// Each of the three cells offers the same load() and store(), the only calls WriterRun and the
// benchmark template make, so another scheme can be added as one more struct. A cell must start
// with a non-empty vector, since readers take element 0 unchecked.
struct ZdqCell {
    zdq::util::atomic_shared_ptr<Payload> p{std::make_shared<Payload>(4, 1)};
    std::shared_ptr<Payload> load() { return p.load(); }
    void store(std::shared_ptr<Payload> v) { p.store(std::move(v)); }
};

struct StdAtomicCell {
    std::atomic<std::shared_ptr<Payload>> p{std::make_shared<Payload>(4, 1)};
    std::shared_ptr<Payload> load() { return p.load(); }
    void store(std::shared_ptr<Payload> v) { p.store(std::move(v)); }
};

struct SharedMutexCell {
    std::shared_mutex m;
    std::shared_ptr<Payload> p = std::make_shared<Payload>(4, 1);
    std::shared_ptr<Payload> load() {
        // The copy is made before the lock is released, so the returned pointer keeps its vector
        // alive even if a store replaces p right after.
        std::shared_lock lock(m);
        return p;
    }
    void store(std::shared_ptr<Payload> v) {
        std::unique_lock lock(m);
        p = std::move(v);
    }
};

// One writer thread per run, replacing the pointer with short pauses.
template <typename Cell>
struct WriterRun {
    Cell cell;
    std::atomic<bool> stop{false};
    std::thread writer;
    void start() {
        // finish() leaves the flag true and the object is reused, so without this reset a later
        // writer would exit at once.
        stop = false;
        writer = std::thread([this] {
            while (!stop.load(std::memory_order_relaxed)) {
                cell.store(std::make_shared<Payload>(4, 2));
                for (int i = 0; i < 200; ++i) {
                    __builtin_ia32_pause();
                }
            }
        });
    }
    void finish() {
        stop = true;
        writer.join();
    }
};

template <typename Cell>
void BM_LoadWithOneWriter(benchmark::State& state) {
    // Static, so all reader threads of one Cell type share a single cell and writer.
    static WriterRun<Cell> run;
    // The library holds all threads at the start and end of the timed loop, so the writer thread
    // is created before any timed load and joined after the last.
    if (state.thread_index() == 0) {
        run.start();
    }
    long sum = 0;
    for (auto _ : state) {
        auto v = run.cell.load();
        sum += (*v)[0];
    }
    benchmark::DoNotOptimize(sum);
    if (state.thread_index() == 0) {
        run.finish();
    }
}

BENCHMARK_TEMPLATE(BM_LoadWithOneWriter, ZdqCell)->Threads(8)->UseRealTime();
BENCHMARK_TEMPLATE(BM_LoadWithOneWriter, StdAtomicCell)->Threads(8)->UseRealTime();
BENCHMARK_TEMPLATE(BM_LoadWithOneWriter, SharedMutexCell)->Threads(8)->UseRealTime();

}  // namespace
