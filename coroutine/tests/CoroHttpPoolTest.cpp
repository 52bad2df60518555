#include <gtest/gtest.h>
#include <strings.h>

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <asio/ip/tcp.hpp>
#include <asio/ssl.hpp>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "coroutine/coro_http/coro_http_client.h"
#include "coroutine/coro_io/client_pools.h"
#include "coroutine/coro_io/sync_call.h"
#include "coroutine/fluxcoro/CollectAll.h"
#include "coroutine/tests/CoroHttpClientSupport.h"
#include "coroutine/tests/NginxPeer.h"
#include "testing/cpp/ScratchDir.h"
#include "testing/cpp/ScriptedHttpPeer.h"
#include "testing/cpp/TestCertificates.h"

using marlode::coro_http_client;
using pools_t = coro_io::client_pools<coro_http_client>;
using pool_t = coro_io::client_pool<coro_http_client>;
using balancer_t = coro_io::load_balancer<coro_http_client>;
using fluxcoro::coro::Lazy;
using fluxcoro::coro::syncAwait;

class CoroHttpPool : public coro_test::PoolFixture {
protected:
    static void SetUpTestSuite() {
        nginx_ = std::make_unique<coro_test::NginxPeer>();
        nginx_->putFile("p.txt", "pooled");
        startError_ = nginx_->start();
    }
    static void TearDownTestSuite() { nginx_.reset(); }

    static std::vector<std::size_t> picks(balancer_t& lb, int n) {
        std::vector<std::size_t> out;
        for (int i = 0; i < n; ++i) {
            auto pool = syncAwait(lb.select());
            for (std::size_t k = 0; k < lb.pools().size(); ++k) {
                if (lb.pools()[k] == pool) {
                    out.push_back(k);
                }
            }
        }
        return out;
    }

    // One GET through the pool; the server's connection number, or "" on failure.
    static std::string connectionOf(pool_t& pool) {
        auto result = syncAwait(pool.send_request(
            [](coro_http_client& c, std::string_view) -> Lazy<std::string> {
                auto r = co_await c.async_request(std::string("/p.txt"), marlode::http_method::GET,
                                                  marlode::req_context<std::string>{});
                co_return r.net_error ? std::string() : coro_test::headerOf(r, "X-Conn");
            },
            coro_http_client::config{}));
        return result ? *result : std::string();
    }

    static inline std::unique_ptr<coro_test::NginxPeer> nginx_;
    static inline std::string startError_;
};

TEST_F(CoroHttpPool, LoadBalancerStrategies) {
    pools_t registry({}, *pool_);
    std::vector<std::string_view> hosts{"127.0.0.1:1", "127.0.0.1:2", "127.0.0.1:3"};
    balancer_t wrr;
    wrr.init(hosts, {{}, coro_io::load_balance_algorithm::WRR}, {3, 1, 2}, registry);
    EXPECT_EQ((std::vector<std::size_t>{0, 0, 2, 0, 1, 2, 0, 0, 2}), picks(wrr, 9));

    balancer_t wrr2;
    wrr2.init({hosts[0], hosts[1]}, {{}, coro_io::load_balance_algorithm::WRR}, {2, 4}, registry);
    EXPECT_EQ((std::vector<std::size_t>{1, 0, 1, 1, 0, 1}), picks(wrr2, 6));

    balancer_t rr;
    rr.init(hosts, {}, {}, registry);
    EXPECT_EQ((std::vector<std::size_t>{0, 1, 2, 0}), picks(rr, 4));
    EXPECT_EQ(wrr.pools()[0], rr.pools()[0]);  // one pool per host, shared

    balancer_t random;
    random.init({hosts[1]}, {{}, coro_io::load_balance_algorithm::random}, {}, registry);
    EXPECT_EQ((std::vector<std::size_t>{0, 0, 0}), picks(random, 3));
    balancer_t spread;
    spread.init(hosts, {{}, coro_io::load_balance_algorithm::random}, {}, registry);
    for (auto k : picks(spread, 50)) {
        EXPECT_LT(k, 3u);
    }

    balancer_t empty;
    empty.init({}, {}, {}, registry);
    EXPECT_TRUE(empty.pools().empty());
    balancer_t bad;
    EXPECT_THROW(bad.init(hosts, {{}, coro_io::load_balance_algorithm::WRR}, {}, registry), std::invalid_argument);
    EXPECT_THROW(bad.init(hosts, {{}, coro_io::load_balance_algorithm::WRR}, {1, 2}, registry), std::invalid_argument);

    // The first caller for a host fixes its configuration.
    pool_t::pool_config other;
    other.max_connection = 7;
    EXPECT_EQ(100u, registry.get_client_pool("127.0.0.1:1", other)->get_config().max_connection);
}

TEST_F(CoroHttpPool, BorrowedClientsComeBackAndAreReused) {
    ASSERT_TRUE(startError_.empty()) << startError_;
    pools_t registry({}, *pool_);
    auto pool = registry.get_client_pool("127.0.0.1:" + std::to_string(nginx_->plainPort()));
    auto first = connectionOf(*pool);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(1u, pool->free_client_count());
    EXPECT_EQ(first, connectionOf(*pool));
    EXPECT_EQ(1u, pool->free_client_count());

    // A closed client is not taken back.
    auto closed = syncAwait(pool->get_client({}));
    ASSERT_TRUE(closed);
    EXPECT_EQ(0u, pool->free_client_count());
    closed->close();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pool->collect_free_client(std::move(closed));
    EXPECT_EQ(0u, pool->free_client_count());
}

// A task running on one of the pool's loops takes an idle client of that loop first, else
// any other idle one, and a new one is made (on its loop) only when none is idle. Whatever
// loop a client was idle on, the task gets it bound to the task's own loop. A caller on no
// loop of the pool takes any idle client as it is.
TEST_F(CoroHttpPool, TasksTakeTheirLoopsIdleClientsFirstThenAnyOther) {
    ASSERT_TRUE(startError_.empty()) << startError_;
    pools_t registry({}, *pool_);
    auto pool = registry.get_client_pool("127.0.0.1:" + std::to_string(nginx_->plainPort()));
    struct Borrowed {
        const coro_http_client* client;
        const asio::io_context* served;  // the loop the client is bound to when lent
    };
    // Clients borrowed at once from a task on `on`, all returned afterwards.
    const auto borrow = [&](coro_io::ExecutorWrapper* on, int count) {
        return syncAwait([](pool_t& pool, int count) -> Lazy<std::vector<Borrowed>> {
            std::vector<std::unique_ptr<coro_http_client>> held;
            std::vector<Borrowed> borrowed;
            // A named config: a temporary one inside the awaited call is not kept safely.
            const coro_http_client::config config{};
            for (int i = 0; i < count; ++i) {
                auto client = co_await pool.get_client(config);
                if (!client) {
                    break;
                }
                borrowed.push_back({client.get(), &client->get_executor().context()});
                held.push_back(std::move(client));
            }
            for (auto& client : held) {
                pool.collect_free_client(std::move(client));
            }
            co_return borrowed;
        }(*pool, count)
                                                            .via(on));
    };
    // The loop each client was last lent on: -1 for a client made for the borrow.
    std::map<const coro_http_client*, int> lastLoop;
    struct Row {
        int on;                 // the loop the borrowing task runs on
        std::vector<int> from;  // for each client it holds at once, the loop it was idle on
        size_t freeAfter;       // idle clients once all are back
    };
    const Row rows[] = {
        // An empty pool: every client is made on the task's loop.
        {1, {-1, -1, -1, -1}, 4},
        // The second loop's four idle ones serve a task on the first before any is made.
        {0, {1, 1, 1, 1, -1, -1}, 6},
        {1, {0, 0}, 6},
        // The first loop's are older, yet a task on the second takes its own first.
        {1, {1}, 6},
        {0, {0, 0, 0, 0, 1, 1, -1}, 7},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("on loop " + std::to_string(row.on) + ", " + std::to_string(row.from.size()) + " at once");
        const auto borrowed = borrow(loop(row.on), static_cast<int>(row.from.size()));
        std::vector<int> from;
        for (const auto& b : borrowed) {
            const auto it = lastLoop.find(b.client);
            from.push_back(it == lastLoop.end() ? -1 : it->second);
            EXPECT_EQ(b.served, &loop(row.on)->context());
        }
        EXPECT_EQ(from, row.from);
        EXPECT_EQ(row.freeAfter, pool->free_client_count());
        for (const auto& b : borrowed) {
            lastLoop[b.client] = row.on;
        }
    }
    // A caller on no loop of the pool takes an idle client and leaves it on its loop.
    auto any = syncAwait(pool->get_client({}));
    ASSERT_TRUE(any);
    ASSERT_TRUE(lastLoop.contains(any.get()));
    EXPECT_EQ(&any->get_executor().context(), &loop(lastLoop[any.get()])->context());
    EXPECT_EQ(6u, pool->free_client_count());
    pool->collect_free_client(std::move(any));
    EXPECT_EQ(7u, pool->free_client_count());
}

// Loops taking turns, each turn a burst of requests at once (the pool keeping as many idle
// clients): every turn after the first is served by the connections the earlier turns left
// idle, on whatever loop, so the server accepts no more connections than requests run at
// once, as from one loop. Every task is woken by its answer on its own loop, over TLS too.
TEST_F(CoroHttpPool, LoopsTakingTurnsShareTheIdleConnections) {
    using wirax::testing::ScriptedHttpPeer;
    wirax::testing::ScratchDir certs("coro-turns");
    ASSERT_EQ(wirax::testing::makeTestCertificates(certs.path(), "IP:127.0.0.1"), "");
    const ScriptedHttpPeer::Tls tls{certs / "server.pem", certs / "server.key"};
    // The default trust store is the test CA here.
    setenv("SSL_CERT_FILE", (certs / "ca.pem").c_str(), 1);
    constexpr int kAtOnce = 8;
    constexpr int kTurns = 60;
    const struct {
        const char* name;
        std::size_t loops;
        bool tls;
    } cases[] = {
        {"four loops taking turns", 4, false},
        {"four loops taking turns, over TLS", 4, true},
        {"one loop", 1, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ScriptedHttpPeer peer(
            [](int n) { return ScriptedHttpPeer::Writes{{ScriptedHttpPeer::answer("answer-" + std::to_string(n))}}; },
            k.tls ? tls : ScriptedHttpPeer::Tls{});
        ASSERT_TRUE(peer.ok());
        coro_io::io_context_pool loops(k.loops);
        std::thread runner([&loops] { loops.run(); });
        std::atomic<int> answered{0};
        std::atomic<int> wokenElsewhere{0};
        {
            pools_t registry({}, loops);
            pool_t::pool_config config;
            config.max_connection = kAtOnce;
            auto pool = registry.get_client_pool(peer.endpoint(), config);
            coro_http_client::config client;
            client.use_tls = k.tls;
            const auto request = [&](const asio::io_context* own) -> Lazy<void> {
                auto result = co_await pool->send_request(
                    [&, own](coro_http_client& c, std::string_view) -> Lazy<bool> {
                        auto r = co_await c.async_request(std::string("/r"), marlode::http_method::GET,
                                                          marlode::req_context<std::string>{});
                        if (coro_io::get_current() != own || &c.get_executor().context() != own) {
                            ++wokenElsewhere;
                        }
                        co_return !r.net_error && r.status == 200 && std::string_view(r.body).starts_with("answer-");
                    },
                    client);
                if (result && *result) {
                    ++answered;
                }
                if (coro_io::get_current() != own) {
                    ++wokenElsewhere;
                }
            };
            for (int turn = 0; turn < kTurns; ++turn) {
                auto* on = loops.executor(static_cast<std::size_t>(turn) % k.loops);
                std::vector<Lazy<void>> burst;
                for (int i = 0; i < kAtOnce; ++i) {
                    burst.push_back(request(&on->context()));
                }
                syncAwait(fluxcoro::coro::collectAll(std::move(burst)).via(on));
            }
        }
        loops.stop();
        runner.join();
        EXPECT_EQ(answered, kTurns * kAtOnce);
        EXPECT_EQ(wokenElsewhere, 0);
        EXPECT_EQ(peer.requests(), kTurns * kAtOnce);
        EXPECT_EQ(peer.connections(), kAtOnce);
    }
    unsetenv("SSL_CERT_FILE");
}

// A TLS connection handed from one loop to another, in a pool freed after its loops
// stopped: the close queued on the second loop frees the connection when that loop is torn
// down, after the first loop is gone. Nothing of the connection may still belong to the
// first loop by then (the address checker sees any part that does).
TEST_F(CoroHttpPool, ATlsConnectionMovedToAnotherLoopOutlivesTheLoopItWasMadeOn) {
    using wirax::testing::ScriptedHttpPeer;
    wirax::testing::ScratchDir certs("coro-moved-tls");
    ASSERT_EQ(wirax::testing::makeTestCertificates(certs.path(), "IP:127.0.0.1"), "");
    ScriptedHttpPeer peer(
        [](int n) { return ScriptedHttpPeer::Writes{{ScriptedHttpPeer::answer("answer-" + std::to_string(n))}}; },
        ScriptedHttpPeer::Tls{certs / "server.pem", certs / "server.key"});
    ASSERT_TRUE(peer.ok());
    setenv("SSL_CERT_FILE", (certs / "ca.pem").c_str(), 1);
    std::vector<const coro_http_client*> served;
    {
        auto loops = std::make_unique<coro_io::io_context_pool>(2);
        std::thread runner([&loops] { loops->run(); });
        auto registry = std::make_unique<pools_t>(pools_t::pool_config{}, *loops);
        auto pool = registry->get_client_pool(peer.endpoint());
        coro_http_client::config tls;
        tls.use_tls = true;
        const auto request = [&]() -> Lazy<void> {
            auto result = co_await pool->send_request(
                [](coro_http_client& c, std::string_view) -> Lazy<const coro_http_client*> {
                    auto r = co_await c.async_request(std::string("/r"), marlode::http_method::GET,
                                                      marlode::req_context<std::string>{});
                    co_return !r.net_error && r.status == 200 ? &c : nullptr;
                },
                tls);
            served.push_back(result ? *result : nullptr);
        };
        for (std::size_t turn = 0; turn < 4; ++turn) {
            syncAwait(request().via(loops->executor(turn % 2)));
        }
        loops->stop();
        runner.join();
        pool.reset();
        registry.reset();  // the idle connection's close is queued on the stopped second loop
        loops.reset();
    }
    unsetenv("SSL_CERT_FILE");
    ASSERT_EQ(served.size(), 4u);
    for (const auto* client : served) {
        EXPECT_EQ(client, served[0]) << "one connection serves every turn, on either loop";
    }
    EXPECT_EQ(peer.connections(), 1);
}

// A connection that a synchronous caller last used from its own thread (its socket out of
// every loop's poller meanwhile) serves a task on the loop it was not made on: the task is
// woken there, and the caller, asking again, is given the same connection.
TEST_F(CoroHttpPool, ASynchronousCallersConnectionServesATaskOnAnotherLoop) {
    using wirax::testing::ScriptedHttpPeer;
    ScriptedHttpPeer peer(
        [](int n) { return ScriptedHttpPeer::Writes{{ScriptedHttpPeer::answer("answer-" + std::to_string(n))}}; });
    pools_t registry({}, *pool_);
    auto pool = registry.get_client_pool(peer.endpoint());
    const coro_http_client::config config{};
    struct Seen {
        bool answered = false;
        const coro_http_client* client = nullptr;
        const asio::io_context* bound = nullptr;  // the loop the client is bound to
        const asio::io_context* woken = nullptr;  // the loop the answer woke the task on
    };
    const auto request = [&]() -> Lazy<Seen> {
        auto result = co_await pool->send_request(
            [](coro_http_client& c, std::string_view) -> Lazy<Seen> {
                auto r = co_await c.async_request(std::string("/r"), marlode::http_method::GET,
                                                  marlode::req_context<std::string>{});
                co_return Seen{!r.net_error && r.status == 200 && std::string_view(r.body).starts_with("answer-"), &c,
                               &c.get_executor().context(), coro_io::get_current()};
            },
            config);
        co_return result ? *result : Seen{};
    };
    const Seen connected = coro_io::sync_call(request());
    ASSERT_TRUE(connected.answered);
    // Asked again, the caller reads its answer on its own thread.
    const Seen kept = coro_io::sync_call(request());
    EXPECT_TRUE(kept.answered);
    EXPECT_EQ(kept.client, connected.client);
    EXPECT_EQ(kept.woken, nullptr);
    auto* other = &loop(0)->context() == connected.bound ? loop(1) : loop(0);
    const Seen onLoop = syncAwait(request().via(other));
    EXPECT_TRUE(onLoop.answered);
    EXPECT_EQ(onLoop.client, connected.client);
    EXPECT_EQ(onLoop.bound, &other->context());
    EXPECT_EQ(onLoop.woken, &other->context());
    const Seen again = coro_io::sync_call(request());
    EXPECT_TRUE(again.answered);
    EXPECT_EQ(again.client, connected.client);
    EXPECT_EQ(peer.connections(), 1);
    EXPECT_EQ(peer.requests(), 4);
}

// A request whose answer and time-out come due in one turn of its loop: the answer is read
// first and the request ends, with the expiry already on its way. Once the request has
// ended the expiry closes nothing: by the time it runs, the pool may have lent the connection
// to a task on another loop, whose request must not lose it.
TEST_F(CoroHttpPool, AnExpiryDueAsTheAnswerIsReadLeavesTheConnectionToItsNextBorrower) {
    using wirax::testing::ScriptedHttpPeer;
    // The second request is answered 50 ms late, once its client waits for the answer; the
    // third (the other loop's) 200 ms late, after the expiry has run.
    ScriptedHttpPeer peer(
        [](int n) {
            ScriptedHttpPeer::Writes writes(n == 1 ? 1 : n == 2 ? 4 : 0);
            writes.push_back({ScriptedHttpPeer::answer("answer-" + std::to_string(n))});
            return writes;
        },
        {}, std::chrono::milliseconds(50));
    pools_t registry({}, *pool_);
    auto pool = registry.get_client_pool(peer.endpoint());
    const coro_http_client::config config{};
    std::promise<void> returned;
    std::promise<void> lentOn;
    // The answer's body, or "" when the request failed.
    const auto get = [](coro_http_client& c, std::chrono::milliseconds limit) -> Lazy<std::string> {
        c.set_request_timeout(limit);
        auto r =
            co_await c.async_request(std::string("/r"), marlode::http_method::GET, marlode::req_context<std::string>{});
        co_return r.net_error || r.status != 200 ? std::string() : std::string(r.body);
    };
    std::string first;
    std::string timed;
    std::thread onFirstLoop([&] {
        syncAwait([&]() -> Lazy<void> {
            auto warm = co_await pool->send_request(
                [&](coro_http_client& c, std::string_view) { return get(c, std::chrono::seconds(5)); }, config);
            first = warm ? *warm : std::string();
            auto result = co_await pool->send_request(
                [&](coro_http_client& c, std::string_view) -> Lazy<std::string> {
                    // The loop is kept busy past the 30 ms limit while the answer arrives, so
                    // that it finds both due at once when it next looks.
                    asio::post(c.get_executor().context(),
                               [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); });
                    co_return co_await get(c, std::chrono::milliseconds(30));
                },
                config);
            timed = result ? *result : std::string();
            // The connection is back in the pool; this loop runs nothing else (the expiry
            // included) until a task on the other loop has borrowed it.
            returned.set_value();
            lentOn.get_future().wait();
        }()
                               .via(loop(0)));
    });
    returned.get_future().wait();
    auto other = syncAwait([&]() -> Lazy<std::string> {
        auto result = co_await pool->send_request(
            [&](coro_http_client& c, std::string_view) -> Lazy<std::string> {
                lentOn.set_value();
                co_return co_await get(c, std::chrono::seconds(5));
            },
            config);
        co_return result ? *result : std::string();
    }()
                                        .via(loop(1)));
    onFirstLoop.join();
    EXPECT_EQ(first, "answer-0");
    EXPECT_EQ(timed, "answer-1");
    EXPECT_EQ(other, "answer-2");
    EXPECT_EQ(peer.connections(), 1);
}

TEST_F(CoroHttpPool, IdleClientsAreCollectedAndOverflowGoesShort) {
    ASSERT_TRUE(startError_.empty()) << startError_;
    pools_t registry({}, *pool_);
    pool_t::pool_config config;
    config.idle_timeout = std::chrono::milliseconds(10);  // raised to 50 ms
    config.max_connection = 1;
    auto pool = registry.get_client_pool("127.0.0.1:" + std::to_string(nginx_->plainPort()), config);
    auto a = syncAwait(pool->get_client({}));
    auto b = syncAwait(pool->get_client({}));
    ASSERT_TRUE(a && b);
    pool->collect_free_client(std::move(a));
    pool->collect_free_client(std::move(b));
    EXPECT_EQ(1u, pool->free_client_count());
    EXPECT_EQ(1u, pool->short_connect_client_count());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((pool->free_client_count() != 0 || pool->short_connect_client_count() != 0) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(0u, pool->free_client_count());
    EXPECT_EQ(0u, pool->short_connect_client_count());
}

TEST_F(CoroHttpPool, RefusingHostFailsAfterBoundedTriesThenAliveDetectionFindsIt) {
    pools_t registry({}, *pool_);
    // The port is bound (refusing connections) until the host comes up and listens on it, so
    // that no server of a test running beside this one is given it meanwhile.
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io);
    acceptor.open(asio::ip::tcp::v4());
    acceptor.bind({asio::ip::make_address("127.0.0.1"), 0});
    const int port = acceptor.local_endpoint().port();
    pool_t::pool_config config;
    config.connect_retry_count = 2;
    config.reconnect_wait_time = std::chrono::milliseconds(30);
    config.alive_detect_interval = std::chrono::milliseconds(40);
    auto pool = registry.get_client_pool("127.0.0.1:" + std::to_string(port), config);
    bool called = false;
    auto start = std::chrono::steady_clock::now();
    auto result = syncAwait(pool->send_request(
        [&called](coro_http_client&, std::string_view) -> Lazy<int> {
            called = true;
            co_return 1;
        },
        coro_http_client::config{}));
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(result);
    EXPECT_EQ(std::errc::connection_refused, result.error());
    EXPECT_FALSE(called);
    // Three tries with two waits of 30-36 ms between them, none after the last.
    EXPECT_GE(took, std::chrono::milliseconds(55));
    EXPECT_LT(took, std::chrono::seconds(2));

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (pool->is_alive() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(pool->is_alive());
    // The host comes up: the probe connects and hands its client to the pool.
    acceptor.listen();
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!pool->is_alive() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(pool->is_alive());
    EXPECT_EQ(1u, pool->free_client_count());
}

// The band is half-open: a wait of base - cost = 800 ms lies in [800, 960). On a thread of
// its own the generator starts from its seed, so the draws are the same on every run; the
// 1,311th is one of the top draws whose factor rounds to 1.2 in single precision.
TEST(CoroHttpPoolJitter, WaitsStayWithinTheJitterBand) {
    std::thread([] {
        for (int i = 0; i < 3000; ++i) {
            auto w = coro_io::detail::pool_jittered_wait(std::chrono::milliseconds(1000), 200);
            ASSERT_GE(w.count(), 800) << "draw " << i + 1;
            ASSERT_LT(w.count(), 960) << "draw " << i + 1;
        }
    }).join();
    EXPECT_EQ(0, coro_io::detail::pool_jittered_wait(std::chrono::milliseconds(100), 500).count());
}

TEST(CoroHttpPoolJitter, TheTopDrawsStayBelowTheBandsEnd) {
    using coro_io::detail::pool_jittered_wait_of;
    const std::chrono::milliseconds base(1000);
    const struct {
        uint32_t x;
        int64_t wait;
    } cases[] = {
        {1, 800},           // the least draw: no stretch
        {2147482945, 959},  // the last draw whose factor stays below 1.2 unaided
        {2147482946, 959},  // the first whose factor rounds to 1.2
        {2147483531, 959},  // the 1,311th draw of a thread
        {2147483646, 959},  // the greatest draw
    };
    for (const auto& k : cases) {
        EXPECT_EQ(pool_jittered_wait_of(base, 200, k.x).count(), k.wait) << "x = " << k.x;
    }
    for (uint32_t x = 2147481000; x <= 2147483646; ++x) {
        ASSERT_LT(pool_jittered_wait_of(base, 200, x).count(), 960) << "x = " << x;
    }
}

namespace {

// A TLS listener with a self-signed certificate that no default trust store knows; it
// counts the connections made to it.
class UntrustedTlsPeer {
public:
    UntrustedTlsPeer()
        : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}), tls_(asio::ssl::context::tls_server) {
        const std::string d = dir_.path();
        const std::string cmd = "cd '" + d +
                                "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
                                " -keyout key.pem -out cert.pem -days 1 -subj /CN=127.0.0.1"
                                " -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1";
        ok_ = std::system(cmd.c_str()) == 0;
        if (ok_) {
            tls_.use_certificate_chain_file(d + "/cert.pem");
            tls_.use_private_key_file(d + "/key.pem", asio::ssl::context::pem);
        }
        thread_ = std::thread([this] {
            while (true) {
                asio::ip::tcp::socket socket(io_);
                std::error_code ec;
                acceptor_.accept(socket, ec);
                if (ec || stopping_) {
                    return;
                }
                ++accepted_;
                asio::ssl::stream<asio::ip::tcp::socket&> stream(socket, tls_);
                stream.handshake(asio::ssl::stream_base::server, ec);
                socket.close(ec);
            }
        });
    }
    ~UntrustedTlsPeer() {
        stopping_ = true;
        asio::io_context io;
        asio::ip::tcp::socket wake(io);
        std::error_code ec;
        wake.connect(acceptor_.local_endpoint(), ec);
        thread_.join();
    }
    bool ok() const { return ok_; }
    int port() const { return acceptor_.local_endpoint().port(); }
    int accepted() const { return accepted_; }

private:
    wirax::testing::ScratchDir dir_{"coro-untrusted"};
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    asio::ssl::context tls_;
    bool ok_ = false;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

}  // namespace

namespace {

// Whether the context's trust store accepts the server certificate in `pem` (its first one).
bool contextTrusts(asio::ssl::context& context, const std::string& pem) {
    FILE* file = std::fopen(pem.c_str(), "r");
    if (file == nullptr) return false;
    X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (certificate == nullptr) return false;
    X509_STORE_CTX* check = X509_STORE_CTX_new();
    X509_STORE_CTX_init(check, SSL_CTX_get_cert_store(context.native_handle()), certificate, nullptr);
    const bool trusted = X509_verify_cert(check) == 1;
    X509_STORE_CTX_free(check);
    X509_free(certificate);
    ERR_clear_error();
    return trusted;
}

void setOrUnset(const char* variable, const std::string* value) {
    if (value != nullptr) {
        setenv(variable, value->c_str(), 1);
    } else {
        unsetenv(variable);
    }
}

}  // namespace

// The shared TLS context of the default trust store is made from the names read under the
// lock that records them. When the names change between the read and the making (forced here
// by the slot's hook, where another connect's change would fall), the context recorded under
// the names read trusts what those names say, not what the environment says by then; the
// next connect reads the new names and gets a context of its own for them.
TEST(CoroTlsContextSlot, AContextTrustsWhatTheNamesItIsRecordedUnderSay) {
    wirax::testing::ScratchDir a("wirax-slot-a");
    wirax::testing::ScratchDir b("wirax-slot-b");
    ASSERT_EQ(wirax::testing::makeTestCertificates(a.path(), "IP:127.0.0.1"), "");
    ASSERT_EQ(wirax::testing::makeTestCertificates(b.path(), "IP:127.0.0.1"), "");
    const std::string caA = a / "ca.pem", caB = b / "ca.pem";
    const std::string serverA = a / "server.pem", serverB = b / "server.pem";
    const char* fileVariable = X509_get_default_cert_file_env();
    const char* dirVariable = X509_get_default_cert_dir_env();
    const char* savedDir = std::getenv(dirVariable);
    const std::string savedDirText = savedDir != nullptr ? savedDir : "";
    const struct {
        const char* name;
        const std::string* before;  // the trust file named when the names are read; null: unset
        const std::string* after;   // the one named once they are read
    } cases[] = {
        {"one file, then another", &caA, &caB},
        {"unset, then a file", nullptr, &caA},
        {"a file, then unset", &caA, nullptr},
    };
    unsetenv(dirVariable);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        marlode::coro_http_client::tls_context_slot slot;
        setOrUnset(fileVariable, k.before);
        bool changed = false;
        slot.after_names_read = [&] {
            if (!changed) {
                changed = true;
                setOrUnset(fileVariable, k.after);
            }
        };
        const auto first = slot.get();
        ASSERT_TRUE(changed);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(contextTrusts(*first, serverA), k.before == &caA);
        EXPECT_EQ(contextTrusts(*first, serverB), k.before == &caB);
        // The environment now names `after`: the next connect reads that and gets its own.
        const auto second = slot.get();
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, first);
        EXPECT_EQ(contextTrusts(*second, serverA), k.after == &caA);
        EXPECT_EQ(contextTrusts(*second, serverB), k.after == &caB);
        EXPECT_EQ(slot.get(), second) << "names unchanged: the context is shared";
    }
    unsetenv(fileVariable);
    if (savedDir != nullptr) setenv(dirVariable, savedDirText.c_str(), 1);
}

TEST_F(CoroHttpPool, UntrustedCertificateIsTriedOnceAndNeverProbedInTheBackground) {
    UntrustedTlsPeer peer;
    ASSERT_TRUE(peer.ok()) << "openssl could not make the certificate";
    pools_t registry({}, *pool_);
    pool_t::pool_config config;
    config.connect_retry_count = 3;
    config.reconnect_wait_time = std::chrono::milliseconds(20);
    config.alive_detect_interval = std::chrono::milliseconds(30);
    auto pool = registry.get_client_pool("127.0.0.1:" + std::to_string(peer.port()), config);
    coro_http_client::config tls;
    tls.use_tls = true;
    auto result =
        syncAwait(pool->send_request([](coro_http_client&, std::string_view) -> Lazy<int> { co_return 1; }, tls));
    ASSERT_FALSE(result);
    // Retries and probes could not change the verdict: one connection, none after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(1, peer.accepted());
    EXPECT_TRUE(pool->is_alive());
}

TEST_F(CoroHttpPool, OperationsLearnWhetherTheirClientWasReused) {
    ASSERT_TRUE(startError_.empty()) << startError_;
    pools_t registry({}, *pool_);
    auto pool = registry.get_client_pool("127.0.0.1:" + std::to_string(nginx_->plainPort()));
    std::vector<bool> seen;
    for (int i = 0; i < 2; ++i) {
        auto result = syncAwait(pool->send_request(
            [&seen](coro_http_client& c, std::string_view, bool reused) -> Lazy<bool> {
                seen.push_back(reused);
                auto r = co_await c.async_request(std::string("/p.txt"), marlode::http_method::GET,
                                                  marlode::req_context<std::string>{});
                co_return !r.net_error;
            },
            coro_http_client::config{}));
        ASSERT_TRUE(result && *result);
    }
    EXPECT_EQ((std::vector<bool>{false, true}), seen);
}

TEST_F(CoroHttpPool, AnAnswerNobodyAskedForIsNeverTakenAsTheNextOnes) {
    using wirax::testing::ScriptedHttpPeer;
    wirax::testing::ScratchDir certs("coro-unasked");
    const std::string certError = wirax::testing::makeTestCertificates(certs.path(), "IP:127.0.0.1");
    ASSERT_EQ(certError, "");
    const ScriptedHttpPeer::Tls tls{certs / "server.pem", certs / "server.key"};
    const std::string first = ScriptedHttpPeer::answer("first");
    const std::string unasked = ScriptedHttpPeer::answer("unasked");
    const std::string proceed = ScriptedHttpPeer::interim("100 Continue");
    const std::string hints =
        ScriptedHttpPeer::interim("103 Early Hints", "Link: </a>; rel=preload\r\nx-interim: 1\r\n");
    // The default trust store is the test CA here.
    setenv("SSL_CERT_FILE", (certs / "ca.pem").c_str(), 1);
    // The server answers the first request twice; the unasked answer waits on the kept
    // connection, in what its client already read, or inside the TLS layer. Every later
    // request must get its own answer, and a connection with nothing waiting on it is
    // still kept: three requests, two connections. An interim head before the first
    // answer is no answer: the request gets the final one, with none of the interim head's
    // fields, and the connection stays in step.
    const auto get = marlode::http_method::GET;
    const struct {
        const char* name;
        bool tls;
        marlode::http_method method;
        ScriptedHttpPeer::Writes writes;
        int connections;
    } cases[] = {
        {"unasked answer arriving later", false, get, {{first}, {unasked}}, 2},
        {"unasked answer in the same segment", false, get, {{first, unasked}}, 2},
        {"unasked answer behind the head of a HEAD answer",
         false,
         marlode::http_method::HEAD,
         {{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", unasked}},
         2},
        {"unasked answer arriving later, over TLS", true, get, {{first}, {unasked}}, 2},
        {"unasked answer in a record of its own in the same segment, over TLS", true, get, {{first, unasked}}, 2},
        {"interim head alone, the answer in a later segment", false, get, {{proceed}, {first}}, 1},
        {"interim heads in the same segment as the answer", false, get, {{proceed, hints, first}}, 1},
        {"interim heads before a late answer", false, get, {{hints}, {proceed}, {}, {}, {}, {first}}, 1},
        {"interim head before an answer and an unasked one", false, get, {{hints, first}, {unasked}}, 2},
        {"interim head alone, the answer in a later segment, over TLS", true, get, {{hints}, {first}}, 1},
        {"interim head in a record of its own in the answer's segment, over TLS", true, get, {{hints, first}}, 1},
    };
    for (const auto& k : cases) {
        ScriptedHttpPeer peer(
            [writes = k.writes](int n) {
                return n == 0 ? writes
                              : ScriptedHttpPeer::Writes{{ScriptedHttpPeer::answer("answer-" + std::to_string(n))}};
            },
            k.tls ? tls : ScriptedHttpPeer::Tls{});
        ASSERT_TRUE(peer.ok()) << k.name;
        pools_t registry({}, *pool_);
        auto pool = registry.get_client_pool(peer.endpoint());
        coro_http_client::config config;
        config.use_tls = k.tls;
        for (int i = 0; i < 3; ++i) {
            const auto method = i == 0 ? k.method : marlode::http_method::GET;
            bool interimFields = false;
            auto result = syncAwait(pool->send_request(
                [method, &interimFields](coro_http_client& c, std::string_view) -> Lazy<std::pair<int, std::string>> {
                    auto r = co_await c.async_request(std::string("/r"), method, marlode::req_context<std::string>{});
                    for (const auto& header : r.headers) {
                        interimFields = interimFields || strcasecmp(std::string(header.name).c_str(), "link") == 0 ||
                                        strcasecmp(std::string(header.name).c_str(), "x-interim") == 0;
                    }
                    co_return std::make_pair(r.net_error ? -1 : r.status, std::string(r.body));
                },
                config));
            ASSERT_TRUE(result) << k.name << ", request " << i;
            EXPECT_EQ(result->first, 200) << k.name << ", request " << i;
            const std::string expected =
                i == 0 ? (method == marlode::http_method::HEAD ? "" : "first") : "answer-" + std::to_string(i);
            EXPECT_EQ(result->second, expected) << k.name << ", request " << i;
            EXPECT_FALSE(interimFields) << k.name << ", request " << i;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));  // lets the unasked answer arrive
        }
        EXPECT_EQ(peer.requests(), 3) << k.name;
        EXPECT_EQ(peer.connections(), k.connections) << k.name;
    }
    unsetenv("SSL_CERT_FILE");
}

// A pool outlives changes of the default trust store (a process that names another CA file,
// or a later peer on a port an earlier one had): a new connection is verified against the
// store named when it is made, not the one of the pool's first connection.
TEST_F(CoroHttpPool, ANewTlsConnectionTrustsTheDefaultStoreNamedAtItsConnect) {
    using wirax::testing::ScriptedHttpPeer;
    wirax::testing::ScratchDir trusted("coro-trust-peer");
    wirax::testing::ScratchDir other("coro-trust-other");
    ASSERT_EQ(wirax::testing::makeTestCertificates(trusted.path(), "IP:127.0.0.1"), "");
    ASSERT_EQ(wirax::testing::makeTestCertificates(other.path(), "IP:127.0.0.1"), "");
    ScriptedHttpPeer peer([](int) { return ScriptedHttpPeer::Writes{{ScriptedHttpPeer::answer("ok")}}; },
                          ScriptedHttpPeer::Tls{trusted / "server.pem", trusted / "server.key"});
    ASSERT_TRUE(peer.ok());
    pools_t registry({}, *pool_);
    auto pool = registry.get_client_pool(peer.endpoint());
    coro_http_client::config tls;
    tls.use_tls = true;
    const struct {
        const char* name;
        std::string caFile;  // empty: the variable unset
        bool connects;
    } steps[] = {
        {"another CA", other / "ca.pem", false},           {"the peer's CA", trusted / "ca.pem", true},
        {"another CA again", other / "ca.pem", false},     {"no CA named", "", false},
        {"the peer's CA again", trusted / "ca.pem", true},
    };
    for (const auto& k : steps) {
        if (k.caFile.empty()) {
            unsetenv("SSL_CERT_FILE");
        } else {
            setenv("SSL_CERT_FILE", k.caFile.c_str(), 1);
        }
        auto client = syncAwait(pool->get_client(tls));
        EXPECT_EQ(static_cast<bool>(client), k.connects) << k.name;
    }
    unsetenv("SSL_CERT_FILE");
}

TEST_F(CoroHttpPool, ClientsOfAPoolShareOneTlsContext) {
    ASSERT_TRUE(startError_.empty()) << startError_;
    // The default trust store is the test CA here.
    setenv("SSL_CERT_FILE", nginx_->caFile().c_str(), 1);
    pools_t registry({}, *pool_);
    auto pool = registry.get_client_pool("localhost:" + std::to_string(nginx_->tlsPort()));
    coro_http_client::config tls;
    tls.use_tls = true;
    auto a = syncAwait(pool->get_client(tls));
    auto b = syncAwait(pool->get_client(tls));
    unsetenv("SSL_CERT_FILE");
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->tls_context());
    EXPECT_EQ(a->tls_context().get(), b->tls_context().get());
    // A pool of another registry has its own.
    pools_t other({}, *pool_);
    setenv("SSL_CERT_FILE", nginx_->caFile().c_str(), 1);
    auto c = syncAwait(other.get_client_pool("localhost:" + std::to_string(nginx_->tlsPort()))->get_client(tls));
    unsetenv("SSL_CERT_FILE");
    ASSERT_TRUE(c);
    EXPECT_NE(a->tls_context().get(), c->tls_context().get());
}
