#include "wfs-tools-nextarch/wiraxfsck/WfsOrderedLineWindow.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Shapes of window: lines run at once, lines held (equal, or with lines read ahead).
struct Shape {
    size_t running;
    size_t held;
};
constexpr Shape kShapes[] = {{1, 1}, {3, 3}, {8, 8}, {1, 6}, {3, 12}, {8, 32}};

std::string traceOf(const Shape& shape) {
    return "running " + std::to_string(shape.running) + ", held " + std::to_string(shape.held);
}

// How a test's lines reach the window: as work for its workers, or as started lines whose
// work runs on a thread of its own (as a line's requests run on the HTTP client's threads)
// and which finish from there.
enum class Kind { kWorker, kStarted };
constexpr Kind kKinds[] = {Kind::kWorker, Kind::kStarted};

std::string traceOf(Kind kind) { return kind == Kind::kWorker ? "worker lines" : "started lines"; }

// Made before the window and ended after it, so that no line's thread outlives the test.
// Started lines run on threads made up front, the way a line's requests run on the HTTP
// client's threads: more of them than any window here runs lines, so that the window's bound
// and not the threads is what limits the lines running at once.
class Lines {
public:
    explicit Lines(Kind kind) : kind(kind) {
        if (kind == Kind::kStarted) {
            for (int i = 0; i < kThreads; ++i) {
                threads.emplace_back([this] { serve(); });
            }
        }
    }
    ~Lines() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        queued.notify_all();
        for (auto& thread : threads) {
            thread.join();
        }
    }

    void submit(WfsOrderedLineWindow& window, std::string key, WfsOrderedLineWindow::Work work) {
        if (kind == Kind::kWorker) {
            window.submit(std::move(key), std::move(work));
            return;
        }
        window.submitStarted(std::move(key), [this, work = std::move(work)](WfsOrderedLineWindow::Finish finish) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                lines.push_back([work, finish = std::move(finish)] {
                    WfsOrderedLineWindow::Show show;
                    std::exception_ptr failure;
                    try {
                        show = work();
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    finish(std::move(show), failure);
                });
            }
            queued.notify_one();
        });
    }

private:
    static constexpr int kThreads = 12;

    void serve() {
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            queued.wait(lock, [&] { return stopping || !lines.empty(); });
            if (lines.empty()) {
                return;
            }
            auto line = std::move(lines.front());
            lines.pop_front();
            lock.unlock();
            line();
            lock.lock();
        }
    }

    const Kind kind;
    std::mutex mutex;
    std::condition_variable queued;
    std::deque<std::function<void()>> lines;
    bool stopping = false;
    std::vector<std::thread> threads;
};

// Lines finishing out of order (later lines quicker) still show in walk order; no more than
// the bounds run or are held at once; with room for several, several do run at once; and
// with room for more held than running, lines are read ahead of those running.
TEST(WfsOrderedLineWindowTest, ShowsInWalkOrderWithinTheBound) {
    for (const Kind kind : kKinds) {
        for (const Shape& shape : kShapes) {
            SCOPED_TRACE(traceOf(kind) + ", " + traceOf(shape));
            Lines lines(kind);
            std::vector<int> shown;
            std::atomic<int> running{0};
            std::atomic<int> mostRunning{0};
            constexpr int kLines = 120;
            size_t mostHeld = 0;
            {
                WfsOrderedLineWindow window(shape.running, shape.held);
                for (int i = 0; i < kLines; ++i) {
                    lines.submit(window, "k/" + std::to_string(i), [&, i] {
                        const int now = ++running;
                        int seen = mostRunning.load();
                        while (now > seen && !mostRunning.compare_exchange_weak(seen, now)) {
                        }
                        // Earlier lines of each group of five take longest.
                        std::this_thread::sleep_for(std::chrono::microseconds(200 * (5 - i % 5)));
                        --running;
                        return [&shown, i] { shown.push_back(i); };
                    });
                    // Nothing is shown before every earlier line has been.
                    ASSERT_TRUE(std::is_sorted(shown.begin(), shown.end()));
                    ASSERT_TRUE(shown.empty() || shown.back() == static_cast<int>(shown.size()) - 1);
                }
                window.drain();
                mostHeld = window.mostHeld();
            }
            std::vector<int> expected(kLines);
            for (int i = 0; i < kLines; ++i) expected[static_cast<size_t>(i)] = i;
            EXPECT_EQ(shown, expected);
            EXPECT_LE(mostHeld, shape.held);
            EXPECT_LE(static_cast<size_t>(mostRunning.load()), shape.running);
            if (shape.running > 1) {
                EXPECT_GT(mostRunning.load(), 1);
            }
            if (shape.held > shape.running) {
                EXPECT_GT(mostHeld, shape.running);
            }
        }
    }
}

// A line naming an object that an earlier, unfinished line names (or one inside it) waits
// for that one: it sees its effect, as a one-at-a-time walk would.
TEST(WfsOrderedLineWindowTest, OverlappingLinesRunOneAfterTheOther) {
    const std::vector<std::string> keys = {"b/x", "b/x", "b", "c", "b/x/1", "b/x", "c/d", "b/xy", "c"};
    for (const Kind kind : kKinds) {
        for (const Shape& shape : {Shape{8, 8}, Shape{3, 12}}) {
            SCOPED_TRACE(traceOf(kind) + ", " + traceOf(shape));
            Lines lines(kind);
            std::mutex mutex;
            std::map<std::string, int> restored;  // times each key was handled so far
            std::vector<std::string> running;
            bool overlapped = false;
            std::vector<std::string> seen;
            {
                WfsOrderedLineWindow window(shape.running, shape.held);
                for (const auto& key : keys) {
                    lines.submit(window, key, [&, key] {
                        int before = 0;
                        {
                            std::lock_guard<std::mutex> lock(mutex);
                            for (const auto& other : running) {
                                overlapped = overlapped || WfsOrderedLineWindow::keysOverlap(other, key);
                            }
                            running.push_back(key);
                            before = restored[key];
                        }
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                        {
                            std::lock_guard<std::mutex> lock(mutex);
                            ++restored[key];
                            running.erase(std::find(running.begin(), running.end(), key));
                        }
                        return [&seen, key, before] { seen.push_back(key + "#" + std::to_string(before)); };
                    });
                }
                window.drain();
            }
            EXPECT_FALSE(overlapped);
            EXPECT_EQ(seen, (std::vector<std::string>{"b/x#0", "b/x#1", "b#0", "c#0", "b/x/1#0", "b/x#2", "c/d#0",
                                                      "b/xy#0", "c#1"}));
        }
    }
}

TEST(WfsOrderedLineWindowTest, KeysOverlap) {
    struct Case {
        const char* a;
        const char* b;
        bool overlap;
    };
    const Case cases[] = {
        {"kvy://b/d/1", "kvy://b/d/1", true},
        {"kvy://b/d", "kvy://b/d/1", true},
        {"kvy://b/d/", "kvy://b/d/1", true},
        {"kvy://b/d/1", "kvy://b/d", true},
        {"kvy://b/d", "kvy://b/d1", false},
        {"kvy://b/d1", "kvy://b/d2", false},
        {"", "kvy://b/d", true},
        {"a", "b", false},
        // Same last shared byte, different head; different last shared byte, same head.
        {"kvy://a/d", "kvy://b/d/1", false},
        {"kvy://b/x", "kvy://b/d/1", false},
        {"kvy://b/d", "kvy://b/d/", true},
        {"a", "a", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WfsOrderedLineWindow::keysOverlap(c.a, c.b), c.overlap) << c.a << " | " << c.b;
    }
}

cpu_set_t affinityOfThisThread() {
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(::pthread_getaffinity_np(::pthread_self(), sizeof(set), &set), 0);
    return set;
}

// The first `count` processors of `from` (all of them when it has fewer).
cpu_set_t firstOf(const cpu_set_t& from, int count) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&set) < count; ++cpu) {
        if (CPU_ISSET(cpu, &from)) {
            CPU_SET(cpu, &set);
        }
    }
    return set;
}

// Whatever processors the walking thread may run on (all of the process's, two of them,
// one), every worker may run on exactly those: none is kept on a processor of its own, while
// several lines run at once; the walking thread keeps the processors it had.
TEST(WfsOrderedLineWindowTest, WorkersRunWhereTheWalkerMay) {
    const cpu_set_t process = affinityOfThisThread();
    for (const int count : {CPU_SETSIZE, 2, 1}) {
        const cpu_set_t walkerSet = firstOf(process, count);
        SCOPED_TRACE("walker on " + std::to_string(CPU_COUNT(&walkerSet)) + " processors");
        std::thread walker([&] {
            ASSERT_EQ(::pthread_setaffinity_np(::pthread_self(), sizeof(walkerSet), &walkerSet), 0);
            std::mutex mutex;
            std::vector<cpu_set_t> workerSets;
            std::atomic<int> running{0};
            std::atomic<int> mostRunning{0};
            {
                WfsOrderedLineWindow window(6, 12);
                for (int i = 0; i < 36; ++i) {
                    window.submit("line" + std::to_string(i), [&] {
                        const int now = ++running;
                        int seen = mostRunning.load();
                        while (now > seen && !mostRunning.compare_exchange_weak(seen, now)) {
                        }
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                        const cpu_set_t mine = affinityOfThisThread();
                        --running;
                        std::lock_guard<std::mutex> lock(mutex);
                        workerSets.push_back(mine);
                        return WfsOrderedLineWindow::Show();
                    });
                }
                window.drain();
            }
            ASSERT_EQ(workerSets.size(), 36u);
            for (const cpu_set_t& set : workerSets) {
                EXPECT_TRUE(CPU_EQUAL(&set, &walkerSet))
                    << "a worker may run on " << CPU_COUNT(&set) << " of " << CPU_COUNT(&walkerSet) << " processors";
            }
            EXPECT_GT(mostRunning.load(), 1);
            const cpu_set_t after = affinityOfThisThread();
            EXPECT_TRUE(CPU_EQUAL(&after, &walkerSet));
        });
        walker.join();
    }
}

// Lines with nothing to run keep their place between running ones, and a line whose work
// throws throws on the walking thread in its turn: after the lines before it, before those
// after it.
TEST(WfsOrderedLineWindowTest, ShownLinesAndFailuresKeepTheirTurn) {
    for (const Kind kind : kKinds) {
        for (const Shape& shape : {Shape{4, 4}, Shape{2, 8}}) {
            SCOPED_TRACE(traceOf(kind) + ", " + traceOf(shape));
            Lines lines(kind);
            std::vector<std::string> shown;
            std::promise<void> gate;
            std::shared_future<void> opened = gate.get_future().share();
            WfsOrderedLineWindow window(shape.running, shape.held);
            lines.submit(window, "a", [&, opened] {
                opened.wait();  // the first line ends only once every line is in
                return [&] { shown.push_back("a"); };
            });
            window.submitShown([&] { shown.push_back("invalid"); });
            lines.submit(window, "b", []() -> WfsOrderedLineWindow::Show { throw std::runtime_error("b failed"); });
            lines.submit(window, "c", [&] { return [&] { shown.push_back("c"); }; });
            gate.set_value();
            EXPECT_THROW(window.drain(), std::runtime_error);
            EXPECT_EQ(shown, (std::vector<std::string>{"a", "invalid"}));
            window.drain();
            EXPECT_EQ(shown, (std::vector<std::string>{"a", "invalid", "c"}));
        }
    }
    EXPECT_THROW(WfsOrderedLineWindow(0), std::invalid_argument);
    EXPECT_THROW(WfsOrderedLineWindow(0, 4), std::invalid_argument);
    EXPECT_THROW(WfsOrderedLineWindow(4, 3), std::invalid_argument);
}

// Started lines beyond those running wait for room; each is started by the thread an earlier
// started line finished on, not by the walking thread, which only shows them.
TEST(WfsOrderedLineWindowTest, StartedLinesBeyondTheRunningOnesStartWhereOneFinished) {
    std::mutex mutex;
    std::map<std::string, std::thread::id> startedOn;
    std::map<std::string, std::thread::id> finishedOn;
    std::vector<std::string> shown;
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::vector<std::thread> threads;
    {
        WfsOrderedLineWindow window(2, 8);
        for (const std::string key : {"a", "b", "c", "d", "e"}) {
            window.submitStarted(key, [&, key](WfsOrderedLineWindow::Finish finish) {
                std::lock_guard<std::mutex> lock(mutex);
                startedOn[key] = std::this_thread::get_id();
                threads.emplace_back([&, key, finish = std::move(finish)] {
                    opened.wait();  // nothing finishes before every line is in
                    {
                        std::lock_guard<std::mutex> lock(mutex);
                        finishedOn[key] = std::this_thread::get_id();
                    }
                    finish([&shown, key] { shown.push_back(key); }, nullptr);
                });
            });
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            EXPECT_EQ(startedOn.size(), 2u);  // only `running` are started while none finishes
        }
        gate.set_value();
        window.drain();
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    const auto walker = std::this_thread::get_id();
    EXPECT_EQ(startedOn["a"], walker);
    EXPECT_EQ(startedOn["b"], walker);
    std::set<std::thread::id> finishers;
    for (const auto& [key, id] : finishedOn) {
        finishers.insert(id);
    }
    for (const std::string key : {"c", "d", "e"}) {
        EXPECT_NE(startedOn[key], walker) << key;
        EXPECT_TRUE(finishers.count(startedOn[key])) << key;
    }
}

// A started line may finish before its start returns, and a start that throws fails its
// line in its turn; neither holds up the lines after it.
TEST(WfsOrderedLineWindowTest, StartedLinesThatEndAtOnceOrCannotStartKeepTheirTurn) {
    for (const Shape& shape : {Shape{1, 1}, Shape{2, 6}}) {
        SCOPED_TRACE(traceOf(shape));
        std::vector<std::string> shown;
        std::vector<std::string> failures;
        // A failure is thrown on the walking thread in its line's turn: from drain here, or
        // from a later submit, whose own line then is not added.
        const auto attempt = [&](const std::function<void()>& step) {
            try {
                step();
            } catch (const std::exception& e) {
                failures.push_back(e.what());
            }
        };
        WfsOrderedLineWindow window(shape.running, shape.held);
        attempt([&] {
            window.submitStarted(
                "a", [&](WfsOrderedLineWindow::Finish finish) { finish([&] { shown.push_back("a"); }, nullptr); });
        });
        attempt([&] {
            window.submitStarted("b", [](WfsOrderedLineWindow::Finish) { throw std::runtime_error("b cannot start"); });
        });
        attempt([&] { window.drain(); });
        attempt([&] {
            window.submitStarted("c", [&](WfsOrderedLineWindow::Finish finish) {
                finish(nullptr, std::make_exception_ptr(std::logic_error("c failed")));
            });
        });
        attempt([&] { window.drain(); });
        attempt([&] {
            window.submitStarted(
                "d", [&](WfsOrderedLineWindow::Finish finish) { finish([&] { shown.push_back("d"); }, nullptr); });
        });
        attempt([&] { window.drain(); });
        EXPECT_EQ(shown, (std::vector<std::string>{"a", "d"}));
        EXPECT_EQ(failures, (std::vector<std::string>{"b cannot start", "c failed"}));
    }
}

}  // namespace
