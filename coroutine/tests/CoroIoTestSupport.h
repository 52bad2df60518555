#pragma once

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "coroutine/coro_io/io_context_pool.h"
#include "coroutine/fluxcoro/Lazy.h"
#include "coroutine/fluxcoro/Signal.h"
#include "coroutine/fluxcoro/SyncAwait.h"

namespace coro_test {

// Two event loops run by a private pool for the length of one test.
class PoolFixture : public testing::Test {
protected:
    void SetUp() override {
        pool_ = std::make_unique<coro_io::io_context_pool>(2);
        runner_ = std::thread([this] { pool_->run(); });
    }
    void TearDown() override {
        pool_->stop();
        runner_.join();
    }
    coro_io::ExecutorWrapper* loop(std::size_t i = 0) { return pool_->executor(i); }

    std::unique_ptr<coro_io::io_context_pool> pool_;
    std::thread runner_;
};

// A task run to its end with a slot on the given signal.
template <typename T>
T syncAwaitWithSignal(fluxcoro::coro::Lazy<T> task, fluxcoro::Signal& signal) {
    fluxcoro::coro::LazyLocalBase local(std::make_unique<fluxcoro::Slot>(&signal));
    task.setLazyLocal(&local);
    return fluxcoro::coro::syncAwait(std::move(task));
}

// Raises Cancel on the signal after a delay, from its own thread.
class DelayedCancel {
public:
    DelayedCancel(std::shared_ptr<fluxcoro::Signal> signal, std::chrono::milliseconds after)
        : thread_([signal, after] {
              std::this_thread::sleep_for(after);
              signal->raise(fluxcoro::SignalType::Cancel);
          }) {}
    ~DelayedCancel() { thread_.join(); }

private:
    std::thread thread_;
};

// A loopback listener whose peer side is scripted with blocking calls on its own thread.
class LoopbackPeer {
public:
    LoopbackPeer() : acceptor_(context_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {}
    ~LoopbackPeer() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    asio::ip::tcp::endpoint endpoint() const { return acceptor_.local_endpoint(); }

    // Accepts one connection and runs script(socket) on the peer thread.
    template <typename F>
    void serve(F script) {
        thread_ = std::thread([this, script = std::move(script)]() mutable {
            asio::ip::tcp::socket socket(context_);
            std::error_code ec;
            acceptor_.accept(socket, ec);
            if (!ec) {
                script(socket);
            }
        });
    }
    void join() { thread_.join(); }

private:
    asio::io_context context_;
    asio::ip::tcp::acceptor acceptor_;
    std::thread thread_;
};

}  // namespace coro_test
