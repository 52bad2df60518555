#include "wirax-base/core/WcomLogLibrary.h"

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/details/registry.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

std::atomic<bool> logLibraryShutdown{false};
thread_local bool logLibraryWorkerThread = false;

void logLibraryAtExit() { logLibraryShutdown.store(true, std::memory_order_release); }

}  // namespace

bool WcomLogLibrary::isShutdown() { return logLibraryShutdown.load(std::memory_order_acquire); }

void WcomLogLibrary::shutdown() {
    if (logLibraryShutdown.exchange(true)) {
        return;
    }
    spdlog::shutdown();
}

void WcomLogLibrary::watchRegistry() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The registry is a function-local static: once it exists, a handler registered
        // now runs before its destructor.
        (void)spdlog::details::registry::instance();
        std::atexit(logLibraryAtExit);
    });
}

std::shared_ptr<spdlog::details::thread_pool> WcomLogLibrary::initThreadPool(size_t queueSize, size_t threads) {
    watchRegistry();
    std::shared_ptr<spdlog::details::thread_pool> pool;
    try {
        pool =
            std::make_shared<spdlog::details::thread_pool>(queueSize, threads, [] { logLibraryWorkerThread = true; });
    } catch (const std::system_error&) {
        return nullptr;  // the library could not start its worker
    }
    spdlog::details::registry::instance().set_tp(pool);
    return pool;
}

bool WcomLogLibrary::onLogWorker() { return logLibraryWorkerThread; }

void WcomLogLibrary::flushLogAndTerminateTp(const std::shared_ptr<spdlog::async_logger>& logger) {
    try {
        auto& registry = spdlog::details::registry::instance();
        std::shared_ptr<spdlog::details::thread_pool> pool;
        {
            std::lock_guard<std::recursive_mutex> lock(registry.tp_mutex());
            pool = registry.get_tp();
            if (pool) {
                registry.set_tp(nullptr);
            }
        }
        if (logger) {
            logger->flush();  // queued behind every message posted so far
        }
        if (!pool) {
            return;
        }
        // The pool's destructor posts a stop for each worker behind the queued messages
        // and joins them; it runs here when no one else keeps the pool.
        std::weak_ptr<spdlog::details::thread_pool> watch = pool;
        pool.reset();
        for (int i = 0; i < 1000 && !watch.expired(); ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    } catch (...) {
    }
}
