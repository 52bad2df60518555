// Needs a process in which no thread has touched a sharded value yet: the first threads to
// touch one take the cell indexes 0, 1, 2 in that order.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "metric/counter.h"

namespace zdq::metric {
namespace {

TEST(RoundIndex, ThreadsTakeIndexesInTheOrderTheyFirstTouchAShardedValue) {
    gauge_t gauge("g", "h");  // two cells
    counter_t counter("c", "h", 1000);
    std::vector<uint32_t> indexes;
    for (int i = 0; i < 3; ++i) {
        std::thread([&] {
            gauge.inc(1 + i * 10);
            indexes.push_back(get_round_index(1000));
        }).join();
    }
    EXPECT_EQ(indexes, (std::vector<uint32_t>{0, 1, 2}));
    // The three threads wrote cells 0, 1 and 0; the sum holds them all, and update replaces it.
    EXPECT_EQ(gauge.value(), 33);
    gauge.update(7);
    EXPECT_EQ(gauge.value(), 7);
}

}  // namespace
}  // namespace zdq::metric
