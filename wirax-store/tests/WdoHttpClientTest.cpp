/*
 * Drives the HTTP client facade, its client repository and the cache-key text against fakes, so
 * that attempt counts, waits, counters and handed-out pointers can be checked exactly. A client
 * subclass sends into a scripted transport that logs time points, and the retry and metrics tests
 * read that log once the blocking call has returned. The repository tests register kinds of their
 * own and tell a shared client from a new one by comparing addresses. Two tests reach into the
 * process-wide store core: one swaps its metrics service and puts the old one back, the other
 * needs the built-in kinds registered first.
 */
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "coroutine/fluxcoro/SyncAwait.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-store/core/WdoBuiltinKinds.h"
#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/http/WdoCacheKeyMemo.h"
#include "wirax-store/core/http/WdoHttpBrpcClient.h"
#include "wirax-store/core/http/WdoHttpClient.h"
#include "wirax-store/core/http/WdoHttpClientRepository.h"
#include "wirax-store/core/http/WdoHttpClientService.h"
#include "wirax-store/core/http/WdoHttpCurlClient.h"
#include "wirax-store/core/metrics/WdoMetricCatalogue.h"
#include "wirax-store/tests/ThrowingHttpTransport.h"

namespace {

using Clock = std::chrono::steady_clock;

// A transport that answers from a script of status codes (the last one repeats) and
// records when each send happened and how often it was reset.
class ScriptedHttpTransport : public WdoHttpAbstractClient {
public:
    // The script must hold at least one code: sendRequest computes codes_.size() - 1, which wraps
    // around for an empty vector and leaves no valid index.
    explicit ScriptedHttpTransport(std::vector<int> codes) : codes_(std::move(codes)) {}
    void reset() override { ++resets; }
    // The number of sends so far picks the code, so it has to be read before the new time point is
    // pushed. With {2001, 2001, 0}, sends 1 to 3 read indexes 0, 1 and 2, and a fourth would read
    // index 2 again.
    void sendRequest(std::shared_ptr<WdoHttpRequest>, std::shared_ptr<WdoHttpResponse> response) override {
        // Clears what the previous attempt left. A scripted 0 sets no status, so without this a
        // success after failures would still show the earlier 2001.
        response->reset();
        const size_t i = std::min(sends.size(), codes_.size() - 1);
        sends.push_back(Clock::now());
        if (codes_[i] != 0) {
            response->setStatus(codes_[i], std::make_shared<std::string>("scripted failure"));
        }
    }
    // Awaited sends go through the blocking one, so both forms advance the same script and the
    // same log.
    fluxcoro::coro::Lazy<void> asyncSendRequest(std::shared_ptr<WdoHttpRequest> request,
                                                std::shared_ptr<WdoHttpResponse> response) override {
        sendRequest(std::move(request), std::move(response));
        co_return;
    }
    // Doubles as the script position: its size selects the next code, so clearing it would start
    // the script again.
    std::vector<Clock::time_point> sends;
    int resets = 0;

private:
    std::vector<int> codes_;
};

// A client over the scripted transport, counting its refresh hooks.
class ScriptedHttpClient : public WdoHttpClient {
public:
    // The scripted transport is filed under the kind that the options name, after init, so a send
    // for that kind lands in the script and not on the network.
    ScriptedHttpClient(std::shared_ptr<WdoHttpClientOptions> opts, std::vector<int> codes, bool retry = true)
        : retry_(retry) {
        auto ctx = std::make_shared<WdoHandleCtx>();
        WdoHttpClient::init(ctx, opts);
        transport = std::make_shared<ScriptedHttpTransport>(std::move(codes));
        setClient(opts->getHttpLib(), transport);
    }
    // The answer is fixed per client and ignores the status. Whether a failure counts as retryable
    // is thus the test case's choice, not a property of the scripted code.
    bool shouldRetry(std::shared_ptr<WdoStatus>) override { return retry_; }
    // Changes nothing in the request; the count alone shows how often the retry loop asked for a
    // refresh.
    fluxcoro::coro::Lazy<void> asyncRefreshRequest(std::shared_ptr<WdoHttpRequest>,
                                                   std::shared_ptr<WdoStatus>) override {
        ++requestRefreshes;
        co_return;
    }
    std::shared_ptr<ScriptedHttpTransport> transport;
    int requestRefreshes = 0;

private:
    bool retry_;
};

// The interval is in milliseconds and is the wait before the second send; later waits double it.
std::shared_ptr<WdoHttpClientOptions> scriptedOptions(int retryCount, int64_t interval) {
    auto options = std::make_shared<WdoHttpClientOptions>();
    options->setRetryCount(retryCount);
    options->setRetryInterval(interval);
    return options;
}

// The first three values after the name set up the client; sends and finalCode are what the run
// must show.
struct RetryCase {
    const char* name;
    int retryCount;
    std::vector<int> codes;
    bool retry;
    size_t sends;
    int finalCode;
};

TEST(WdoHttpClientRetryTest, AttemptsWaitsAndRefreshes) {
    // The retry count is the total number of sends, not the number of extra ones: 5 with a lasting
    // failure gives five sends. Zero and negative counts still send once. A status that is not
    // retryable ends the loop after the first send even though four more were allowed.
    const RetryCase cases[] = {
        {"always failing", 5, {2001}, true, 5, 2001},
        {"no retries", 0, {2001}, true, 1, 2001},
        {"negative retries", -3, {2001}, true, 1, 2001},
        {"not retryable", 5, {6404}, false, 1, 6404},
        {"third attempt succeeds", 5, {2001, 2001, 0}, true, 3, 0},
        {"first attempt succeeds", 5, {0}, true, 1, 0},
    };
    // Wide enough that a loaded machine's wake-up delay never looks like a back-off wait.
    constexpr int64_t kIntervalMs = 60;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new client for each case, because the log, the script position and the refresh
        // counters all live in it or in its transport.
        auto client =
            std::make_shared<ScriptedHttpClient>(scriptedOptions(c.retryCount, kIntervalMs), c.codes, c.retry);
        auto request = std::make_shared<WdoHttpRequest>();
        auto response = std::make_shared<WdoHttpResponse>();
        client->sendRequest(request, response);
        // Taken before any check runs, so that the last measurement below covers the return from
        // the loop and not the time spent in assertions.
        const auto done = Clock::now();
        const auto& sends = client->transport->sends;
        // Has to stop the case on a mismatch: sends.back() further down needs at least one entry.
        ASSERT_EQ(sends.size(), c.sends);
        EXPECT_EQ(response->getStatus()->code, c.finalCode);
        // Counts resends, so five sends report 4 and a single send reports 0.
        EXPECT_EQ(response->getRetryCnt(), static_cast<int>(c.sends) - 1);
        // Refreshes happen between attempts only.
        EXPECT_EQ(client->requestRefreshes, static_cast<int>(c.sends) - 1);
        EXPECT_EQ(client->transport->resets, static_cast<int>(c.sends) - 1);
        for (size_t i = 1; i < sends.size(); ++i) {
            const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(sends[i] - sends[i - 1]).count();
            // The wait doubles from one gap to the next: 60 << 0 = 60 ms before send 2, then 120,
            // 240 and 480 ms before send 5, about 900 ms for the case that fails throughout. The
            // cast above drops fractions, so a gap of 59.9 ms reads as 59 and fails the lower
            // bound. The 500 ms on top is slack for a slow scheduler.
            const int64_t expected = kIntervalMs << (i - 1);
            EXPECT_GE(gap, expected) << "wait before send " << i + 1;
            EXPECT_LT(gap, expected + 500) << "wait before send " << i + 1;
        }
        // No wait after the last attempt.
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(done - sends.back()).count(), kIntervalMs);
    }
}

// Records the counters the facade updates.
class RecordingMetricsService : public WdoMetricsService {
public:
    // The level goes into the inherited level_, which makes one recorder stand for one metrics
    // level.
    explicit RecordingMetricsService(int level) { level_ = level; }
    // Flattens an update to "type:name:first label:value", so whole runs compare as string lists.
    // A label of 404 gives "1:<name>:404:1"; with no labels the third field stays empty and the
    // text ends in "::1".
    void incCounter(WdoMetricsType type, const std::string& name, const std::vector<std::string>& labels,
                    int value) override {
        std::lock_guard<std::mutex> guard(mutex);
        updates.push_back(std::to_string(type) + ":" + name + ":" + (labels.empty() ? "" : labels[0]) + ":" +
                          std::to_string(value));
    }
    std::mutex mutex;
    std::vector<std::string> updates;
};

// The metrics service belongs to a singleton, so the original is saved first and restored at the
// end. The loop uses EXPECT and not ASSERT, because an early return on a failed check would leave
// a recorder installed for later tests.
TEST(WdoHttpClientMetricsTest, RequestsAreCountedOncePerCallByLevel) {
    auto& core = WdoStoreCore::getInstance();
    std::shared_ptr<WdoMetricsService> saved;
    {
        // The inner scope releases the mutex before the loop locks it again; a std::mutex must not
        // be locked twice by the same thread.
        std::lock_guard<std::mutex> guard(core.metricsMutex);
        saved = core.metricsService;
    }
    // Level 0 records nothing, level 1 the request count, and level 2 also a count by code. The
    // order is part of the expectation: the code counter comes before the request counter. Status
    // 6404 appears there under the label 404.
    const struct {
        int level;
        std::vector<std::string> expected;
    } cases[] = {
        {0, {}},
        {1, {"0:" + wdoMetricName(WdoMetric::RequestCount) + "::1"}},
        {2,
         {"1:" + wdoMetricName(WdoMetric::CodeHttpclientCount) + ":404:1",
          "0:" + wdoMetricName(WdoMetric::RequestCount) + "::1"}},
    };
    for (const auto& c : cases) {
        auto metrics = std::make_shared<RecordingMetricsService>(c.level);
        {
            // Held just for the swap, so the mutex is free again while the client sends.
            std::lock_guard<std::mutex> guard(core.metricsMutex);
            core.metricsService = metrics;
        }
        // Two attempts are allowed and both fail. That makes the two transport sends differ from
        // the single update per counter, so counting per attempt would show up as a doubled list.
        auto client = std::make_shared<ScriptedHttpClient>(scriptedOptions(2, 1), std::vector<int>{6404});
        client->sendRequest(std::make_shared<WdoHttpRequest>(), std::make_shared<WdoHttpResponse>());
        EXPECT_EQ(client->transport->sends.size(), 2u);
        EXPECT_EQ(metrics->updates, c.expected) << "level " << c.level;
    }
    std::lock_guard<std::mutex> guard(core.metricsMutex);
    core.metricsService = saved;
}

// Missing options are reported through the context, with code 1001 and a text, and not by an
// exception. With options present, create provides a transport for the chosen kind alone, and
// asking for another kind, even number 7, yields an empty pointer.
TEST(WdoHttpClientTest, InitWithoutOptionsFailsAndTransportsFollowTheKind) {
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto client = WdoHttpClient::create(ctx, nullptr);
    EXPECT_EQ(ctx->getStatus()->code, 1001);
    EXPECT_EQ(ctx->getStatus()->toString(), "http options is null");

    auto options = std::make_shared<WdoHttpClientOptions>();
    options->setHttpLib(WDO_HTTP_LIB_CURL);
    // A new context is needed because the first one still carries error 1001, which would make
    // isOk() false.
    ctx = std::make_shared<WdoHandleCtx>();
    client = WdoHttpClient::create(ctx, options);
    EXPECT_TRUE(ctx->isOk());
    EXPECT_TRUE(client->getClient(WDO_HTTP_LIB_CURL));
    EXPECT_FALSE(client->getClient(WDO_HTTP_LIB_BRPC));
    EXPECT_FALSE(client->getClient(static_cast<WdoHttpLibType>(7)));
}

// A throwing transport, and how many times it was sent through.
using MadeThrowingTransport = std::pair<std::shared_ptr<WdoHttpAbstractClient>, std::function<int()>>;

// Builds a throwing transport of the given type. The returned counter captures the shared pointer,
// which keeps the transport alive and its sends readable although the pair exposes just the
// abstract base.
template <class Transport>
MadeThrowingTransport makeThrowing(std::function<void()> thrower, std::shared_ptr<WdoHttpClientOptions> options) {
    auto transport = std::make_shared<Transport>(std::move(options), std::move(thrower));
    return {transport, [transport] { return transport->sends.load(); }};
}

// Where a send throws: inside the awaited task, and in the blocking send of the curl and
// brpc transports, which runs on the blocking pool.
const struct {
    const char* name;
    // A plain function pointer, so an entry must be a captureless lambda or a function. The first
    // entry takes the options solely to fit this signature and drops them.
    MadeThrowingTransport (*make)(std::function<void()>, std::shared_ptr<WdoHttpClientOptions>);
} kThrowingTransports[] = {
    {"in the task",
     [](std::function<void()> thrower, std::shared_ptr<WdoHttpClientOptions>) -> MadeThrowingTransport {
         auto transport = std::make_shared<ThrowingHttpTransport>(std::move(thrower));
         return {transport, [transport] { return transport->sends.load(); }};
     }},
    {"curl", makeThrowing<ThrowingBlockingTransport<WdoHttpCurlClient>>},
    {"brpc", makeThrowing<ThrowingBlockingTransport<WdoHttpBrpcClient>>},
};

// A transport that throws fails the one send with the failed status, blocking or awaited:
// the exception never reaches the caller, and the retry loop does not send it again.
TEST(WdoHttpClientTest, AnExceptionFromTheTransportFailsTheSendOnceAndNeverLeavesIt) {
    for (const auto& kind : kThrowingTransports) {
        for (const auto& thrown : kTransportThrows) {
            for (const bool awaited : {false, true}) {
                SCOPED_TRACE(std::string(kind.name) + ", " + thrown.name + (awaited ? ", awaited" : ", blocking"));
                // Three attempts would be allowed, so a send count of 1 shows that the exception
                // ended the loop and not the retry limit.
                auto options = scriptedOptions(3, 1);
                auto [transport, sends] = kind.make(thrown.thrower, options);
                auto client = std::make_shared<OverThrowingTransport<WdoHttpClient>>(transport);
                client->init(std::make_shared<WdoHandleCtx>(), options);
                auto request = std::make_shared<WdoHttpRequest>();
                auto response = std::make_shared<WdoHttpResponse>();
                if (awaited) {
                    EXPECT_NO_THROW(fluxcoro::coro::syncAwait(client->asyncSendRequest(request, response)));
                } else {
                    EXPECT_NO_THROW(client->sendRequest(request, response));
                }
                // Stops before the lines below dereference a missing status.
                ASSERT_TRUE(response->getStatus());
                EXPECT_EQ(response->getStatus()->code, WdoCode::HttpFailure);
                EXPECT_EQ(wcomOrNull(response->getStatus()->message), thrown.message);
                EXPECT_EQ(sends(), 1);
            }
        }
    }
}

// The client starts with the channel transport alone. The first https send stores the curl kind in
// the options and adds a curl transport; the second must find that transport and reuse it. Neither
// send's own result is checked, since the address refuses connections.
TEST(WdoHttpClientTest, HttpsOnTheChannelTransportMovesToCurlOnce) {
    auto options = std::make_shared<WdoHttpClientOptions>();
    options->setHttpLib(WDO_HTTP_LIB_BRPC);
    options->setEnableHttps(true);
    // One attempt per send and short timeouts keep the two failing requests from slowing the run.
    options->setRetryCount(1);
    options->setTimeout(500);
    options->setConnectionTimeout(200);
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto client = WdoHttpClient::create(ctx, options);
    ASSERT_TRUE(client->getClient(WDO_HTTP_LIB_BRPC));
    EXPECT_FALSE(client->getClient(WDO_HTTP_LIB_CURL));
    auto request = std::make_shared<WdoHttpRequest>();
    request->setUrl(std::make_shared<std::string>("https://127.0.0.1:1/x"));  // refused at once
    client->sendRequest(request, std::make_shared<WdoHttpResponse>());
    // The move is visible in the very options object that the test passed in, so whoever shares
    // those options sees the new kind as well.
    EXPECT_EQ(options->getHttpLib(), WDO_HTTP_LIB_CURL);
    auto curl = client->getClient(WDO_HTTP_LIB_CURL);
    ASSERT_TRUE(curl);
    client->sendRequest(request, std::make_shared<WdoHttpResponse>());
    EXPECT_EQ(client->getClient(WDO_HTTP_LIB_CURL).get(), curl.get());
}

// The identity starts with "WdoHttp.", the group name and "#". With no group set the name part is
// empty, giving "WdoHttp.#". Two option objects with equal settings must yield the same text,
// whereas a difference in one listed setting must change it, or callers with different needs would
// share a client.
TEST(WdoHttpClientTest, IdentityNamesTheGroupAndEveryBehaviourSetting) {
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto a = std::make_shared<WdoHttpClientOptions>();
    auto b = std::make_shared<WdoHttpClientOptions>();
    EXPECT_TRUE(WdoHttpClient::identify(ctx, a).starts_with("WdoHttp.#"));
    a->setConnectionGroup(std::make_shared<std::string>("g1"));
    b->setConnectionGroup(std::make_shared<std::string>("g1"));
    EXPECT_TRUE(WdoHttpClient::identify(ctx, a).starts_with("WdoHttp.g1#"));
    EXPECT_EQ(WdoHttpClient::identify(ctx, a), WdoHttpClient::identify(ctx, b));
    // Each entry alters one setting. Its value has to differ from the default, otherwise the
    // identity would equal that of the unchanged options and the check would fail.
    const std::vector<std::function<void(WdoHttpClientOptions&)>> changes = {
        [](auto& o) { o.setRetryCount(1); },
        [](auto& o) { o.setRetryInterval(1); },
        [](auto& o) { o.setTimeout(1); },
        [](auto& o) { o.setConnectionTimeout(1); },
        [](auto& o) { o.setEnableHttps(true); },
        [](auto& o) { o.setHttpLib(WDO_HTTP_LIB_CURL); },
        [](auto& o) { o.setProxySource(std::make_shared<std::string>("*")); },
        [](auto& o) { o.setProxyServices(std::make_shared<std::string>("p:1")); },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        // Starts from new options on each pass, so changes do not pile up and a missing setting
        // cannot hide behind an earlier one.
        auto c = std::make_shared<WdoHttpClientOptions>();
        c->setConnectionGroup(std::make_shared<std::string>("g1"));
        changes[i](*c);
        EXPECT_NE(WdoHttpClient::identify(ctx, a), WdoHttpClient::identify(ctx, c)) << "change " << i;
    }
}

// Options of a kind that the tests register themselves.
class RepoTestOptions : public WdoHttpClientOptions {
public:
    explicit RepoTestOptions(std::string kind, std::string key) : kind_(std::move(kind)), key_(std::move(key)) {}
    // Returns a reference into the object, valid as long as the options live.
    const std::string& type() override { return kind_; }
    std::string kind_;
    std::string key_;
};

// The identity is the key alone, and the created clients are left without init, since these tests
// compare addresses and send nothing. Passing a counter also slows creation; the pointer is
// captured as it is, so the counter must outlive the repository's use.
std::shared_ptr<WdoHttpClientRepository> repoWithTestKind(std::atomic<int>* created = nullptr) {
    auto repo = std::make_shared<WdoHttpClientRepository>();
    repo->registerIdentityFunc("RepoKind", [](std::shared_ptr<WdoHandleCtx>, std::shared_ptr<WdoHttpClientOptions> o) {
        // The downcast holds because the tests use "RepoKind" with RepoTestOptions objects only.
        return static_cast<RepoTestOptions&>(*o).key_;
    });
    repo->registerCreateFunc("RepoKind",
                             [created](std::shared_ptr<WdoHandleCtx>, std::shared_ptr<WdoHttpClientOptions>) {
                                 if (created != nullptr) {
                                     ++*created;
                                     // Widens the gap between a miss and the finished client, so
                                     // that several threads are likely to be creating at once.
                                     std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                 }
                                 return std::make_shared<WdoHttpClient>();
                             });
    return repo;
}

// Makes new options per call, so a shared result can come from an equal key but not from the same
// options object. The default context is also new per call, which keeps an error from reaching the
// next lookup.
std::shared_ptr<WdoHttpClient> repoGet(WdoHttpClientRepository& repo, const std::string& key,
                                       std::shared_ptr<WdoHandleCtx> ctx = std::make_shared<WdoHandleCtx>()) {
    return repo.getHttpClient(ctx, std::make_shared<RepoTestOptions>("RepoKind", key));
}

// Ten keys fill the cache. Looking up k1 again leaves k2 as the oldest, so k11 pushes out k2 while
// k1 stays. The test holds on to the old k1, k2 and a clients: a live object keeps its address, so
// a rebuilt client cannot match by chance.
TEST(WdoHttpClientRepositoryTest, SharesByKeyAndEvictsTheLeastRecentlyUsed) {
    auto repo = repoWithTestKind();
    auto k1 = repoGet(*repo, "k1");
    ASSERT_TRUE(k1);
    EXPECT_EQ(repoGet(*repo, "k1").get(), k1.get());
    auto k2 = repoGet(*repo, "k2");
    EXPECT_NE(k2.get(), k1.get());
    for (int i = 3; i <= 10; ++i) {
        repoGet(*repo, std::string("k").append(std::to_string(i)));
    }
    EXPECT_EQ(repo->getCacheSize(), 10u);
    EXPECT_EQ(repoGet(*repo, "k1").get(), k1.get());  // used again: k2 is now the oldest
    repoGet(*repo, "k11");
    EXPECT_EQ(repo->getCacheSize(), 10u);
    EXPECT_EQ(repoGet(*repo, "k1").get(), k1.get());
    EXPECT_NE(repoGet(*repo, "k2").get(), k2.get());  // pushed out, built anew

    // Changing the capacity empties the cache, even though three of the ten entries would have
    // fitted.
    repo->resetCacheCapacity(3);
    EXPECT_EQ(repo->getCacheSize(), 0u);
    EXPECT_EQ(repo->getCacheCapacity(), 3);
    auto a = repoGet(*repo, "a");
    repoGet(*repo, "b");
    repoGet(*repo, "c");
    // The fourth key exceeds the capacity of 3 and pushes out a, the oldest, so the lookup below
    // builds a new client.
    repoGet(*repo, "d");
    EXPECT_EQ(repo->getCacheSize(), 3u);
    EXPECT_NE(repoGet(*repo, "a").get(), a.get());
}

// Four ways to get no client: an error already in the context, a kind with no functions, a create
// function that returns null (code 4120), and an identity function that fails. In the last case
// the function's own code, 1002, must survive.
TEST(WdoHttpClientRepositoryTest, FailuresLeaveTheReasonInTheContext) {
    auto repo = repoWithTestKind();
    auto ctx = std::make_shared<WdoHandleCtx>();
    ctx->setError(7, "earlier failure");
    EXPECT_FALSE(repo->getHttpClient(ctx, std::make_shared<RepoTestOptions>("RepoKind", "x")));
    EXPECT_EQ(ctx->getStatus()->code, 7);  // an earlier error stays and nothing is handed out

    ctx = std::make_shared<WdoHandleCtx>();
    EXPECT_FALSE(repo->getHttpClient(ctx, std::make_shared<RepoTestOptions>("Unregistered", "x")));
    EXPECT_TRUE(ctx->isOk());  // no identity function: empty result, status clear

    repo->registerIdentityFunc("NullKind", [](auto, auto) { return std::string("n"); });
    repo->registerCreateFunc("NullKind", [](auto, auto) { return std::shared_ptr<WdoHttpClient>(); });
    EXPECT_FALSE(repo->getHttpClient(ctx, std::make_shared<RepoTestOptions>("NullKind", "x")));
    EXPECT_EQ(ctx->getStatus()->code, 4120);
    EXPECT_EQ(ctx->getStatus()->toString(), "HttpClient is null");

    // Registers no create function for this kind, as the lookup should end at the failed identity.
    repo->registerIdentityFunc("BadKind", [](std::shared_ptr<WdoHandleCtx> c, auto) {
        c->setError(1002, "no key");
        return std::string();
    });
    ctx = std::make_shared<WdoHandleCtx>();
    EXPECT_FALSE(repo->getHttpClient(ctx, std::make_shared<RepoTestOptions>("BadKind", "x")));
    EXPECT_EQ(ctx->getStatus()->code, 1002);
}

// Eight threads miss on the same key. A thread may build a client that loses the race, but it must
// then hand out the stored one, so all results are equal and one entry remains.
TEST(WdoHttpClientRepositoryTest, ConcurrentMissesEndWithOneClient) {
    std::atomic<int> created{0};
    auto repo = repoWithTestKind(&created);
    std::vector<std::shared_ptr<WdoHttpClient>> got(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i) {
        // Each thread writes its own slot of a vector that is already full size, so no lock is
        // needed; the joins come before the first read.
        threads.emplace_back([&, i] { got[i] = repoGet(*repo, "same"); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (const auto& c : got) {
        EXPECT_EQ(c.get(), got[0].get());
    }
    EXPECT_EQ(repo->getCacheSize(), 1u);
}

// Registration has to come before the lookup, because the core's repository finds the functions by
// kind. The group name is the test's own, which keeps its entries apart from those of other tests
// in the same process.
TEST(WdoHttpClientRepositoryTest, TheStoreCoreRepositoryKnowsTheBaseKind) {
    WdoBuiltinKinds::registerAll();
    auto service = WdoStoreCore::getInstance().getHttpClientService();
    auto options = std::make_shared<WdoHttpClientOptions>();
    options->setConnectionGroup(std::make_shared<std::string>("repo-test-group"));
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto client = service->getHttpClient(ctx, options);
    ASSERT_TRUE(client);
    EXPECT_TRUE(ctx->isOk());
    EXPECT_EQ(service->getHttpClient(ctx, options).get(), client.get());
    // A copy keeps the group and the other settings, so the timeout alone must account for the
    // different client.
    auto slower = std::make_shared<WdoHttpClientOptions>(*options);
    slower->setTimeout(99999);
    EXPECT_NE(service->getHttpClient(ctx, slower).get(), client.get());
}

}  // namespace

// The inputs text of a cache key: each field is a tag and a 64-bit little-endian length or
// value, a text follows its frame, an absent text is "n" with length 0, and a map gives its
// size and then its names and values; the expected bytes are written out by hand.
TEST(WdoCacheKeyMemoTest, InputsFrameEveryField) {
    // Builds the nine expected bytes independently of the code under test, lowest byte first:
    // frame('s', 2) is 's', 0x02 and seven zero bytes.
    const auto frame = [](char tag, uint64_t v) {
        std::string bytes(1, tag);
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
        return bytes;
    };
    // Starts with some text to show that add appends and does not overwrite.
    std::string inputs = "x";
    WdoCacheKeyMemo::add(inputs, std::string_view("ab"));
    // A null pointer and an empty text must stay distinct: the first writes 'n' with 0, the second
    // 's' with 0.
    WdoCacheKeyMemo::add(inputs, std::shared_ptr<std::string>());
    WdoCacheKeyMemo::add(inputs, std::make_shared<std::string>(""));
    WdoCacheKeyMemo::add(inputs, int64_t{-2});
    WdoCacheKeyMemo::add(inputs, int64_t{0x0102030405060708});
    WdoCacheKeyMemo::add(inputs, std::map<std::string, std::string>{{"k", "v"}});
    // A list writes one 'v' frame with its count, then the bare eight-byte numbers without tags.
    // The empty list in the next call still writes a frame, with count 0.
    WdoCacheKeyMemo::add(inputs, {int64_t{-2}, int64_t{0x0102030405060708}});
    WdoCacheKeyMemo::add(inputs, std::initializer_list<int64_t>{});
    // Minus two appears as its two's complement, so its lowest byte 0xfe comes first. The two raw
    // literals contain no zero byte, which is why appending them as C strings keeps all eight
    // bytes.
    const std::string expected = std::string("x").append(frame('s', 2)) + "ab" + frame('n', 0) + frame('s', 0) +
                                 frame('i', 0xfffffffffffffffeULL) + frame('i', 0x0102030405060708ULL) + frame('m', 1) +
                                 frame('s', 1) + "k" + frame('s', 1) + "v" + frame('v', 2) +
                                 "\xfe\xff\xff\xff\xff\xff\xff\xff" + "\x08\x07\x06\x05\x04\x03\x02\x01" +
                                 frame('v', 0);
    EXPECT_EQ(inputs, expected);

    // More numbers than one frame holds go in one frame each.
    std::string many;
    // Seventeen numbers get no 'v' frame at all; the result is 17 'i' frames of nine bytes, 153
    // bytes in total.
    WdoCacheKeyMemo::add(many, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17});
    std::string each;
    for (uint64_t v = 1; v <= 17; ++v) each += frame('i', v);
    EXPECT_EQ(many, each);
}
