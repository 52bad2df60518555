// The curl transport's connection limit belongs to the client that set it: two clients of
// different limits in one process each keep to their own, and a sender waiting for one of
// its client's handles waits no longer than its request's time-out. A test program of its
// own, so that no handle another test left behind takes part.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/cpp/ScriptedHttpPeer.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/http/CurlHttpPool.h"
#include "wirax-store/core/http/WdoHttpClient.h"
#include "wirax-store/core/http/WdoHttpClientOptions.h"
#include "wirax-store/core/http/WdoHttpErrorMapping.h"
#include "wirax-store/core/http/WdoHttpRequest.h"
#include "wirax-store/core/http/WdoHttpResponse.h"

namespace {

using wirax::testing::ScriptedHttpPeer;

// Only a guard against a sender that never returns, far beyond every time-out used here.
constexpr auto kHangGuard = std::chrono::seconds(60);

std::shared_ptr<WdoHttpClient> curlClient(int32_t maxConnections, int retryCount) {
    auto options = std::make_shared<WdoHttpClientOptions>();
    options->setHttpLib(WDO_HTTP_LIB_CURL);
    options->setMaxConnsPerHost(maxConnections);
    options->setRetryCount(retryCount);
    options->setRetryInterval(20);
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto client = WdoHttpClient::create(ctx, options);
    EXPECT_TRUE(ctx->isOk());
    return client;
}

std::shared_ptr<WdoHttpRequest> get(const ScriptedHttpPeer& peer, const std::string& path) {
    auto request = std::make_shared<WdoHttpRequest>();
    request->setUrl(std::make_shared<std::string>("http://" + peer.endpoint() + path));
    request->setMethod(GET);
    return request;
}

// A peer whose answer to its first request waits until the test lets it go; every later
// request is answered at once. Let go at the latest when the peer goes.
class HeldPeer {
public:
    HeldPeer()
        : held_(release_.get_future().share()), peer_([held = held_](int n) {
              if (n == 0) {
                  held.wait();
              }
              return ScriptedHttpPeer::Writes{{ScriptedHttpPeer::answer(std::string("r").append(std::to_string(n)))}};
          }) {}
    ~HeldPeer() { letGo(); }
    void letGo() {
        if (!released_) {
            released_ = true;
            release_.set_value();
        }
    }
    // Waits until the first request arrived (and is held).
    bool firstArrived() {
        const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
        while (peer_.requests() == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return peer_.requests() != 0;
    }
    ScriptedHttpPeer& peer() { return peer_; }

private:
    std::promise<void> release_;
    std::shared_future<void> held_;
    bool released_ = false;
    ScriptedHttpPeer peer_;
};

// Waits for every sender; a sender still stuck after the guard cannot be joined, so the
// program ends there with the failure.
void joinAll(std::vector<std::future<void>>& senders, const char* what) {
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    size_t stuck = 0;
    for (auto& sender : senders) {
        if (sender.wait_until(deadline) != std::future_status::ready) {
            ++stuck;
        }
    }
    if (stuck != 0) {
        std::fprintf(stderr, "%s: %zu of %zu senders never returned\n", what, stuck, senders.size());
        std::_Exit(1);
    }
    for (auto& sender : senders) {
        sender.get();
    }
}

TEST(CurlPoolLimitsTest, EachClientKeepsToItsOwnLimit) {
    const struct {
        const char* name;
        int32_t first;   // the limit of the client whose senders queue
        int32_t second;  // the limit of a client made while they queue
        int retryCount;
    } cases[] = {
        {"1, then a client keeping none", 1, 0, 5},
        {"4, then a client keeping none", 4, 0, 5},
        {"1, then a client keeping none, one attempt", 1, 0, 1},
        {"none, then a client keeping 1", 0, 1, 5},
        {"4, then another client of 4", 4, 4, 5},
        {"1, then a client keeping 16", 1, 16, 5},
    };
    constexpr int kThreads = 8;
    constexpr int kRequestsEach = 5;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        HeldPeer first;
        auto a = curlClient(k.first, k.retryCount);
        std::vector<std::future<void>> senders;
        std::vector<int> failures(kThreads, 0);
        for (int t = 0; t < kThreads; ++t) {
            senders.push_back(std::async(std::launch::async, [&, t] {
                for (int i = 0; i < kRequestsEach; ++i) {
                    auto response = std::make_shared<WdoHttpResponse>();
                    a->sendRequest(get(first.peer(), "/a"), response);
                    failures[t] += response->isOk() ? 0 : 1;
                }
            }));
        }
        // The first answer is held: the other senders queue for the first client's handles
        // while the second client is made and used.
        ASSERT_TRUE(first.firstArrived());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ScriptedHttpPeer second([](int n) {
            return ScriptedHttpPeer::Writes{{ScriptedHttpPeer::answer(std::string("b").append(std::to_string(n)))}};
        });
        auto b = curlClient(k.second, k.retryCount);
        for (int i = 0; i < 3; ++i) {
            auto response = std::make_shared<WdoHttpResponse>();
            b->sendRequest(get(second, "/b"), response);
            EXPECT_TRUE(response->isOk()) << response->getStatus()->toString();
        }
        first.letGo();
        joinAll(senders, k.name);
        for (int t = 0; t < kThreads; ++t) {
            EXPECT_EQ(failures[t], 0) << "sender " << t;
        }
        EXPECT_EQ(first.peer().requests(), kThreads * kRequestsEach);
        if (k.first > 0) {
            EXPECT_LE(first.peer().connections(), k.first) << "more connections than the first client's limit";
        } else {
            EXPECT_EQ(first.peer().connections(), kThreads * kRequestsEach) << "a connection of the first was kept";
        }
        EXPECT_EQ(second.connections(), k.second > 0 ? 1 : 3);
    }
}

// A sender that finds every handle of its client lent waits for one no longer than its
// request may take, and fails as timed out without sending; the sender holding the handle
// is not disturbed.
TEST(CurlPoolLimitsTest, AWaitForAHandleEndsWithTheRequestsTimeOut) {
    const struct {
        const char* name;
        int retryCount;
    } cases[] = {{"one attempt", 1}, {"the default attempts", 5}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        HeldPeer peer;
        auto client = curlClient(1, k.retryCount);
        auto heldResponse = std::make_shared<WdoHttpResponse>();
        auto held = std::async(std::launch::async, [&] {
            auto request = get(peer.peer(), "/held");
            request->setTimeoutMs(120000);
            client->sendRequest(request, heldResponse);
        });
        ASSERT_TRUE(peer.firstArrived());
        auto waitingResponse = std::make_shared<WdoHttpResponse>();
        auto waiting = std::async(std::launch::async, [&] {
            auto request = get(peer.peer(), "/waiting");
            request->setTimeoutMs(300);
            client->sendRequest(request, waitingResponse);
        });
        // The held answer goes only once the waiting sender gave up (or the guard passed).
        const bool gaveUp = waiting.wait_for(kHangGuard) == std::future_status::ready;
        peer.letGo();
        std::vector<std::future<void>> senders;
        senders.push_back(std::move(waiting));
        senders.push_back(std::move(held));
        joinAll(senders, k.name);
        EXPECT_TRUE(gaveUp) << "the waiting sender waited for the held answer";
        EXPECT_EQ(waitingResponse->getStatus()->code, WdoCode::HttpTimeout) << waitingResponse->getStatus()->toString();
        EXPECT_TRUE(heldResponse->isOk()) << heldResponse->getStatus()->toString();
        EXPECT_EQ(peer.peer().requests(), 1) << "the waiting request was sent";
    }
}

// The request's time-out bounds the whole request: a sender that waited for its client's one
// handle has only what is left of its time-out for the transfer. Here it waits about 1 s of
// its 2 s for the handle, and the peer answers it 1.5 s after it is sent: the request times out
// (with the whole time-out for the transfer again it would get its answer).
TEST(CurlPoolLimitsTest, TheWaitForAHandleAndTheTransferShareOneTimeOut) {
    std::promise<void> release;
    std::shared_future<void> held = release.get_future().share();
    bool released = false;
    const auto letGo = [&] {
        if (!released) {
            released = true;
            release.set_value();
        }
    };
    ScriptedHttpPeer peer([held](int n) {
        if (n == 0) {
            held.wait();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        }
        std::string body = "r";
        body += std::to_string(n);
        return ScriptedHttpPeer::Writes{{ScriptedHttpPeer::answer(body)}};
    });
    auto client = curlClient(1, 1);
    auto heldResponse = std::make_shared<WdoHttpResponse>();
    std::vector<std::future<void>> senders;
    senders.push_back(std::async(std::launch::async, [&] {
        auto request = get(peer, "/held");
        request->setTimeoutMs(120000);
        client->sendRequest(request, heldResponse);
    }));
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    while (peer.requests() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(peer.requests(), 1);
    auto waitingResponse = std::make_shared<WdoHttpResponse>();
    senders.push_back(std::async(std::launch::async, [&] {
        auto request = get(peer, "/waiting");
        request->setTimeoutMs(2000);
        client->sendRequest(request, waitingResponse);
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    letGo();
    joinAll(senders, "one time-out");
    EXPECT_TRUE(heldResponse->isOk()) << heldResponse->getStatus()->toString();
    const auto& status = *waitingResponse->getStatus();
    EXPECT_EQ(WdoHttpErrorMapping::failureOf(status.code, status.message ? *status.message : ""),
              WdoHttpErrorMapping::Failure::kTimedOut)
        << status.toString();
    EXPECT_EQ(peer.requests(), 2) << "the waiting request got its handle in its time-out and was sent";
}

// Senders that wait for a pool's handles are served in the order they came; a sender that
// gives its handle back and asks again at once comes after every one of them.
TEST(CurlPoolLimitsTest, WaitersAreServedInTheOrderTheyCame) {
    for (const int32_t limit : {1, 2}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        CurlHttpPool pool(limit, 1000, 1000, 1000);
        std::vector<void*> lent;
        for (int32_t i = 0; i < limit; ++i) {
            const auto lending = pool.Acquire(std::chrono::milliseconds(0));
            ASSERT_EQ(lending.outcome, CurlHttpPool::Outcome::Lent);
            lent.push_back(lending.handle);
        }
        constexpr int kWaiters = 6;
        std::mutex orderMutex;
        std::vector<int> order;
        std::vector<std::future<void>> waiters;
        for (int i = 0; i < kWaiters; ++i) {
            waiters.push_back(std::async(std::launch::async, [&, i] {
                const auto lending = pool.Acquire(std::chrono::duration_cast<std::chrono::milliseconds>(kHangGuard));
                ASSERT_EQ(lending.outcome, CurlHttpPool::Outcome::Lent);
                {
                    std::lock_guard<std::mutex> guard(orderMutex);
                    order.push_back(i);
                }
                pool.release(lending.handle, false);
            }));
            // The next waiter comes only once this one waits.
            const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
            while (pool.waitingCount() != static_cast<size_t>(i + 1) && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_EQ(pool.waitingCount(), static_cast<size_t>(i + 1));
        }
        // Each holder gives its handle back and asks for one again at once.
        std::vector<std::future<void>> again;
        for (void* handle : lent) {
            pool.release(handle, false);
            const auto lending = pool.Acquire(std::chrono::duration_cast<std::chrono::milliseconds>(kHangGuard));
            ASSERT_EQ(lending.outcome, CurlHttpPool::Outcome::Lent);
            {
                std::lock_guard<std::mutex> guard(orderMutex);
                order.push_back(kWaiters);
            }
            pool.release(lending.handle, false);
        }
        joinAll(waiters, "ordered waiters");
        std::vector<int> expected;
        for (int i = 0; i < kWaiters; ++i) expected.push_back(i);
        for (int32_t i = 0; i < limit; ++i) expected.push_back(kWaiters);
        if (limit == 1) {
            EXPECT_EQ(order, expected);
        } else {
            // Two handles serve two waiters at once: who of the two records first is theirs
            // to race, but every waiter is served before the holders that asked again.
            std::vector<int> sorted(order.begin(), order.begin() + kWaiters);
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(sorted, std::vector<int>(expected.begin(), expected.begin() + kWaiters));
            EXPECT_EQ(std::vector<int>(order.begin() + kWaiters, order.end()),
                      std::vector<int>(expected.begin() + kWaiters, expected.end()));
        }
        EXPECT_EQ(pool.waitingCount(), 0u);
    }
}

}  // namespace
