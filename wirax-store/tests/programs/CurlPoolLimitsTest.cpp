// The curl transport's connection limit belongs to the client that set it: two clients of
// different limits in one process each keep to their own, and a sender waiting for one of
// its client's handles waits no longer than its request's time-out. A test program of its
// own, so that no handle another test left behind takes part.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/cpp/ScriptedHttpPeer.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/http/WdoHttpClient.h"
#include "wirax-store/core/http/WdoHttpClientOptions.h"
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

}  // namespace
