/*
 * Checks atomic_shared_ptr through a count of live objects rather than through its internals.
 * CountedValue raises a counter when built and lowers it when destroyed, so a leak shows as a
 * count too high and an early release as one too low. The tests go from an empty pointer through
 * stores, loads and aliasing to readers racing a writer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "coroutine/util/atomic_shared_ptr.h"

using zdq::util::atomic_shared_ptr;

namespace {

struct CountedValue {
    explicit CountedValue(int v, std::atomic<int>& live) : value(v), live(live) { ++live; }
    ~CountedValue() { --live; }
    int value;
    std::atomic<int>& live;
};

}  // namespace

TEST(AtomicSharedPtr, EmptyLoadsEmpty) {
    atomic_shared_ptr<int> p;
    EXPECT_EQ(nullptr, p.load());
    p.store(std::make_shared<int>(3));
    p.store(nullptr);
    EXPECT_EQ(nullptr, p.load());
}

TEST(AtomicSharedPtr, LoadedPointersOutliveStoresAndTheAtomic) {
    std::atomic<int> live{0};
    std::vector<std::shared_ptr<CountedValue>> loaded;
    {
        atomic_shared_ptr<CountedValue> p;
        p.store(std::make_shared<CountedValue>(1, live));
        for (int i = 0; i < 20000; ++i) {  // several refills of the batch
            loaded.push_back(p.load());
        }
        p.store(std::make_shared<CountedValue>(2, live));
        EXPECT_EQ(2, live.load());
        EXPECT_EQ(2, p.load()->value);
        loaded.push_back(p.load());
    }
    // The atomic is gone, yet object 1 is held by 20000 loaded pointers and object 2 by the last
    // one pushed.
    EXPECT_EQ(2, live.load());
    for (auto& l : loaded) {
        EXPECT_TRUE(l->value == 1 || l->value == 2);
    }
    // Keeps one pointer to object 1 and drops the sole pointer to object 2, so the count falls
    // from 2 to 1.
    loaded.resize(1);
    EXPECT_EQ(1, live.load());
    loaded.clear();
    EXPECT_EQ(0, live.load());
}

TEST(AtomicSharedPtr, AliasingPointersKeepTheirOwner) {
    std::atomic<int> live{0};
    atomic_shared_ptr<int> p;
    {
        auto owner = std::make_shared<CountedValue>(42, live);
        // Points at the int inside the object but shares ownership of the whole, so once owner
        // leaves scope p alone keeps it alive.
        p.store(std::shared_ptr<int>(owner, &owner->value));
    }
    auto loaded = p.load();
    EXPECT_EQ(42, *loaded);
    p.store(nullptr);
    EXPECT_EQ(1, live.load());
    loaded.reset();
    EXPECT_EQ(0, live.load());
}

TEST(AtomicSharedPtr, ConcurrentReadersAndWriterSeeLiveObjects) {
    std::atomic<int> live{0};
    atomic_shared_ptr<CountedValue> p(std::make_shared<CountedValue>(0, live));
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            int last = 0;
            while (!stop) {
                auto v = p.load();
                ASSERT_GE(v->value, last);  // values only grow, and the object is alive
                last = v->value;
            }
        });
    }
    for (int i = 1; i <= 2000; ++i) {
        p.store(std::make_shared<CountedValue>(i, live));
    }
    stop = true;
    for (auto& t : readers) {
        t.join();
    }
    // Joined readers hold no pointers any more, so only the object with value 2000, still in p,
    // remains.
    EXPECT_EQ(1, live.load());
}
