#include "wfs-tools-nextarch/wiraxfsck/WfsOrderedLineWindow.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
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

// Lines finishing out of order (later lines quicker) still show in walk order; no more than
// the bounds run or are held at once; with room for several, several do run at once; and
// with room for more held than running, lines are read ahead of those running.
TEST(WfsOrderedLineWindowTest, ShowsInWalkOrderWithinTheBound) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(traceOf(shape));
        std::vector<int> shown;
        std::atomic<int> running{0};
        std::atomic<int> mostRunning{0};
        constexpr int kLines = 120;
        size_t mostHeld = 0;
        {
            WfsOrderedLineWindow window(shape.running, shape.held);
            for (int i = 0; i < kLines; ++i) {
                window.submit("k/" + std::to_string(i), [&, i] {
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

// A line naming an object that an earlier, unfinished line names (or one inside it) waits
// for that one: it sees its effect, as a one-at-a-time walk would.
TEST(WfsOrderedLineWindowTest, OverlappingLinesRunOneAfterTheOther) {
    const std::vector<std::string> keys = {"b/x", "b/x", "b", "c", "b/x/1", "b/x", "c/d", "b/xy", "c"};
    for (const Shape& shape : {Shape{8, 8}, Shape{3, 12}}) {
        SCOPED_TRACE(traceOf(shape));
        std::mutex mutex;
        std::map<std::string, int> restored;  // times each key was handled so far
        std::vector<std::string> running;
        bool overlapped = false;
        std::vector<std::string> seen;
        {
            WfsOrderedLineWindow window(shape.running, shape.held);
            for (const auto& key : keys) {
                window.submit(key, [&, key] {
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
        EXPECT_EQ(seen, (std::vector<std::string>{"b/x#0", "b/x#1", "b#0", "c#0", "b/x/1#0", "b/x#2", "c/d#0", "b/xy#0",
                                                  "c#1"}));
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
    for (const Shape& shape : {Shape{4, 4}, Shape{2, 8}}) {
        SCOPED_TRACE(traceOf(shape));
        std::vector<std::string> shown;
        std::promise<void> gate;
        std::shared_future<void> opened = gate.get_future().share();
        WfsOrderedLineWindow window(shape.running, shape.held);
        window.submit("a", [&, opened] {
            opened.wait();  // the first line ends only once every line is in
            return [&] { shown.push_back("a"); };
        });
        window.submitShown([&] { shown.push_back("invalid"); });
        window.submit("b", []() -> WfsOrderedLineWindow::Show { throw std::runtime_error("b failed"); });
        window.submit("c", [&] { return [&] { shown.push_back("c"); }; });
        gate.set_value();
        EXPECT_THROW(window.drain(), std::runtime_error);
        EXPECT_EQ(shown, (std::vector<std::string>{"a", "invalid"}));
        window.drain();
        EXPECT_EQ(shown, (std::vector<std::string>{"a", "invalid", "c"}));
    }
    EXPECT_THROW(WfsOrderedLineWindow(0), std::invalid_argument);
    EXPECT_THROW(WfsOrderedLineWindow(0, 4), std::invalid_argument);
    EXPECT_THROW(WfsOrderedLineWindow(4, 3), std::invalid_argument);
}

}  // namespace
