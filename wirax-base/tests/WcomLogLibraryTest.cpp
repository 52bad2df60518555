/*
 * Checks how the logging library shuts down: a flush that ends the thread pool, and a flag that
 * silences later statements. Both change state of the whole process, so each case runs in a child
 * process and returns a different number for each failed step.
 */
#include <gtest/gtest.h>
#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/details/thread_pool.h>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomLogLibrary.h"
#include "wirax-base/tests/LoggingTestSupport.h"

namespace {

using wcomtest::describe;
using wcomtest::runInChild;
using wcomtest::TempDir;

TEST(WcomLogLibraryTest, FlushAndTerminateWritesEveryPostedMessageAndStopsThePool) {
    TempDir scratch;
    const auto run = runInChild(scratch.path(), [] {
        std::ostringstream text;
        // 500 messages go through 16 slots; the block policy below makes the logger wait for room,
        // so none may be lost.
        auto pool = WcomLogLibrary::initThreadPool(16, 1);  // a small queue: posting waits
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(text);
        auto logger =
            std::make_shared<spdlog::async_logger>("pool_test", sink, pool, spdlog::async_overflow_policy::block);
        std::weak_ptr<spdlog::details::thread_pool> watch = pool;
        // Gives up the test's own reference, so that the weak pointer can expire once the library
        // lets go of the pool.
        pool.reset();
        for (int i = 0; i < 500; ++i) logger->info("message {}", i);
        WcomLogLibrary::flushLogAndTerminateTp(logger);
        if (!watch.expired() || spdlog::thread_pool() != nullptr) return 1;  // the workers were joined
        if (wcomtest::linesOf(text.str()).size() != 500) return 2;
        // Without a pool the call only returns.
        WcomLogLibrary::flushLogAndTerminateTp(logger);
        return 0;
    });
    EXPECT_TRUE(run.exitedWith(0)) << describe(run);
}

TEST(WcomLogLibraryTest, ShutDownFlagStopsStatements) {
    TempDir scratch;
    const auto run = runInChild(scratch.path(), [] {
        wcomtest::CapturedLog log;
        if (WcomLogLibrary::isShutdown()) return 1;
        LOG(INFO) << "before";
        WcomLogLibrary::shutdown();
        WcomLogLibrary::shutdown();  // a second time does nothing
        if (!WcomLogLibrary::isShutdown()) return 2;
        LOG(INFO) << "after";
        // The line from before the shutdown must be there and the later one must not.
        return log.text().find("before") != std::string::npos && log.text().find("after") == std::string::npos ? 0 : 3;
    });
    EXPECT_TRUE(run.exitedWith(0)) << describe(run);
}

}  // namespace
