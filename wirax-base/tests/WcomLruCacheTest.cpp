/*
 * Drives the LRU cache through its locked internal calls and its plain public ones, checking which
 * keys remain after each insertion. The small tests use string keys and fixed capacities, so the
 * evicted key can be worked out by hand. The churn test runs without eviction pressure and
 * compares the cache with a std::map, first by size after each step and then key by key.
 */
#include "wirax-base/core/WcomLruCache.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace {

using LruTestCache = WcomLruCache<std::string, int>;

// The internal calls are made with the cache's own mutex held, while get() and size() are called
// without it. The guard must be gone before those run, hence one short scope per call.
void lruPut(LruTestCache& cache, const std::string& key, int value) {
    std::lock_guard<std::mutex> guard(cache.mutex());
    cache.internalPut(key, value);
}

bool lruHas(LruTestCache& cache, const std::string& key) {
    std::lock_guard<std::mutex> guard(cache.mutex());
    return cache.internalContains(key);
}

TEST(WcomLruCacheTest, EvictsTheLeastRecentlyUsed) {
    LruTestCache cache(10);
    for (int i = 1; i <= 10; ++i) {
        lruPut(cache, std::string("K").append(std::to_string(i)), i);
    }
    int value = 0;
    // The hit moves K1 from oldest to newest, which leaves K2 at the end of the order when K11
    // needs room.
    ASSERT_TRUE(cache.get("K1", value));
    EXPECT_EQ(value, 1);
    lruPut(cache, "K11", 11);
    EXPECT_EQ(cache.size(), 10u);
    EXPECT_TRUE(lruHas(cache, "K1")) << "K1 was used last, so it stays";
    EXPECT_FALSE(lruHas(cache, "K2")) << "K2 is the least recently used";
    EXPECT_TRUE(lruHas(cache, "K11"));
}

TEST(WcomLruCacheTest, ReplacingAKeyEvictsNothing) {
    LruTestCache cache(3);
    lruPut(cache, "a", 1);
    lruPut(cache, "b", 2);
    lruPut(cache, "c", 3);
    lruPut(cache, "a", 10);  // replaces and makes "a" most recent
    EXPECT_EQ(cache.size(), 3u);
    lruPut(cache, "d", 4);  // evicts "b", the oldest now
    int value = 0;
    EXPECT_TRUE(cache.get("a", value));
    EXPECT_EQ(value, 10);
    EXPECT_FALSE(lruHas(cache, "b"));
    EXPECT_FALSE(cache.get("b", value));
    EXPECT_EQ(value, 10) << "a miss leaves the value untouched";
}

TEST(WcomLruCacheTest, CapacityEdges) {
    LruTestCache unbounded(-1);
    for (int i = 0; i < 100; ++i) {
        lruPut(unbounded, std::to_string(i), i);
    }
    EXPECT_EQ(unbounded.size(), 100u) << "a negative capacity, taken as unsigned, never evicts";

    LruTestCache zero(0);
    lruPut(zero, "a", 1);
    lruPut(zero, "b", 2);
    EXPECT_EQ(zero.size(), 1u) << "never evicts from an empty list, keeps the newest";
    EXPECT_TRUE(lruHas(zero, "b"));
}

TEST(WcomLruCacheTest, IndexAgreesWithAReferenceMapUnderChurn) {
    // Many inserts, removals and evictions drive the index through growth, long probe
    // runs and backward shifts; a plain map is the reference.
    WcomLruCache<int, int> cache(-1);
    std::map<int, int> reference;
    std::mt19937 random(7);
    for (int step = 0; step < 20000; ++step) {
        const int key = static_cast<int>(random() % 512) * 64;  // identity hashes cluster
        // The lock covers the change and the size check together, so internalSize() is used here
        // instead of size().
        std::lock_guard<std::mutex> guard(cache.mutex());
        if (random() % 3 == 0) {
            cache.internalRemove(key);
            reference.erase(key);
        } else {
            cache.internalPut(key, step);
            reference[key] = step;
        }
        ASSERT_EQ(cache.internalSize(), reference.size());
    }
    // Visits all 512 possible keys, including removed ones, so an entry that outlived its removal
    // shows up as an unexpected hit.
    for (int key = 0; key < 512 * 64; key += 64) {
        int value = -1;
        const bool hit = cache.get(key, value);
        const auto it = reference.find(key);
        ASSERT_EQ(hit, it != reference.end()) << key;
        if (hit) {
            EXPECT_EQ(value, it->second);
        }
    }
}

}  // namespace
