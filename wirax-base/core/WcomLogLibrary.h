#pragma once

#include <cstddef>
#include <memory>

namespace spdlog {
class async_logger;
namespace details {
class thread_pool;
}
}  // namespace spdlog

// What the system needs of the logging library beyond its public interface, kept in this
// module because the packaged library cannot be changed: a shut-down flag that the
// statement front tests before it touches a logger (also set when the library's registry
// is about to be destroyed at exit), the library's thread pool created with marked
// workers, and a flush-then-stop of that pool. Every operation may be called from any
// thread.
class WcomLogLibrary {
public:
    // True once `shutdown` ran or the process is past the point where the registry is
    // destroyed at exit.
    static bool isShutdown();
    // Shuts the library's registry down (flush, drop all, release the pool) and sets the
    // flag; a second call does nothing.
    static void shutdown();
    // Makes sure the registry exists and that the flag is set before it is destroyed at
    // exit. Called by everything that touches the library first.
    static void watchRegistry();

    // Creates a thread pool whose workers are known as logging workers and makes it the
    // library's pool, replacing any earlier one. Null (nothing replaced) when a worker could
    // not start: the caller then logs without one, synchronously.
    static std::shared_ptr<spdlog::details::thread_pool> initThreadPool(size_t queueSize, size_t threads);
    // True on a worker of a pool made by `initThreadPool`.
    static bool onLogWorker();

    // Writes every message posted to `logger` before the call, flushes its sinks and stops
    // the library's pool: the pool is taken out of the registry and its workers are
    // joined once the last holder lets go (here, unless something else keeps the pool).
    // Never called on a logging worker. Errors are swallowed.
    static void flushLogAndTerminateTp(const std::shared_ptr<spdlog::async_logger>& logger);
};
