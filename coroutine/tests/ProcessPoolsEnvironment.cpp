// Linked into every test binary: the process-wide event loops end when the tests do,
// before main returns, so static teardown never runs beside an event-loop thread.
#include <gtest/gtest.h>

#include "coroutine/coro_io/io_context_pool.h"

namespace {

class ProcessPoolsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { coro_io::start_process_pools(); }
    void TearDown() override {
        // A repeated run sets the environment up again; the atexit stop then ends the loops.
        if (GTEST_FLAG_GET(repeat) == 1) {
            coro_io::stop_process_pools();
        }
    }
};

[[maybe_unused]] ::testing::Environment* const kProcessPools =
    ::testing::AddGlobalTestEnvironment(new ProcessPoolsEnvironment);

}  // namespace
