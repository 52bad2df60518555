#include "wirax-store/core/WdoStoreRepository.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreConfig.h"
#include "wirax-store/core/WdoStoreService.h"

namespace {

class RepoTestConfig : public WdoStoreConfig {
public:
    RepoTestConfig(const char* kind, const std::string& key) : kind_(kind) {
        setCacheKey(std::make_shared<std::string>(key));
    }
    const char* type() override { return kind_; }

private:
    const char* kind_;
};

class RepoTestStore : public WdoStore {
public:
    explicit RepoTestStore(std::string key) : key(std::move(key)) {}
    std::string key;
};

std::shared_ptr<WdoStoreConfig> repoConfig(const std::string& key, const char* kind = "TestStore") {
    return std::make_shared<RepoTestConfig>(kind, key);
}

// A repository with the "TestStore" kind registered; counts the stores it creates.
struct RepoFixture {
    std::shared_ptr<WdoStoreRepository> repository = std::make_shared<WdoStoreRepository>();
    std::shared_ptr<std::atomic<int>> created = std::make_shared<std::atomic<int>>(0);

    RepoFixture() {
        repository->registerIdentityFunc(
            "TestStore", [](std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoStoreConfig> config) -> std::string {
                if (!config) {
                    ctx->setError(4120, "config is null");
                    return "";
                }
                auto key = config->getCacheKey();
                return std::string("TYPE:TestStore") + (key && !key->empty() ? "." + *key : "");
            });
        auto counter = created;
        repository->registerCreateFunc(
            "TestStore", [counter](std::shared_ptr<WdoHandleCtx>, std::shared_ptr<WdoStoreConfig> config) {
                counter->fetch_add(1);
                return std::make_shared<RepoTestStore>(*config->getCacheKey());
            });
    }
};

TEST(WdoStoreRepositoryTest, EqualIdentitiesShareOneStore) {
    RepoFixture fixture;
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto first = fixture.repository->getStore(ctx, repoConfig("a"));
    auto second = fixture.repository->getStore(ctx, repoConfig("a"));
    ASSERT_TRUE(first);
    EXPECT_TRUE(ctx->isOk());
    EXPECT_EQ(first, second);
    EXPECT_EQ(fixture.created->load(), 1) << "the second call creates nothing";
    auto other = fixture.repository->getStore(ctx, repoConfig("b"));
    EXPECT_NE(other, first);
    EXPECT_EQ(fixture.repository->getCacheSize(), 2);
    EXPECT_EQ(fixture.repository->getCacheCapacity(), 10);
}

TEST(WdoStoreRepositoryTest, TheEleventhIdentityEvictsTheLeastRecentlyUsed) {
    RepoFixture fixture;
    auto ctx = std::make_shared<WdoHandleCtx>();
    std::vector<std::shared_ptr<WdoStore>> stores;
    for (int i = 1; i <= 10; ++i) {
        stores.push_back(fixture.repository->getStore(ctx, repoConfig("K" + std::to_string(i))));
    }
    EXPECT_EQ(fixture.repository->getStore(ctx, repoConfig("K1")), stores[0]);
    fixture.repository->getStore(ctx, repoConfig("K11"));
    EXPECT_EQ(fixture.repository->getCacheSize(), 10);
    EXPECT_EQ(fixture.repository->getStore(ctx, repoConfig("K1")), stores[0]) << "K1 stayed";
    EXPECT_EQ(fixture.created->load(), 11);
    auto k2 = fixture.repository->getStore(ctx, repoConfig("K2"));
    EXPECT_NE(k2, stores[1]) << "K2 was evicted, so a new store is made";
    EXPECT_EQ(fixture.created->load(), 12);
}

TEST(WdoStoreRepositoryTest, ResetCacheCapacity) {
    RepoFixture fixture;
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto kept = fixture.repository->getStore(ctx, repoConfig("a"));
    fixture.repository->resetCacheCapacity(3);
    EXPECT_EQ(fixture.repository->getCacheSize(), 0);
    EXPECT_EQ(fixture.repository->getCacheCapacity(), 3);
    EXPECT_EQ(std::static_pointer_cast<RepoTestStore>(kept)->key, "a") << "a store handed out stays usable";
    for (const char* key : {"a", "b", "c", "d"}) {
        fixture.repository->getStore(ctx, repoConfig(key));
    }
    EXPECT_EQ(fixture.repository->getCacheSize(), 3);

    fixture.repository->resetCacheCapacity(-1);
    for (int i = 0; i < 25; ++i) {
        fixture.repository->getStore(ctx, repoConfig(std::to_string(i)));
    }
    EXPECT_EQ(fixture.repository->getCacheSize(), 25) << "a negative capacity never evicts";
}

TEST(WdoStoreRepositoryTest, Failures) {
    RepoFixture fixture;
    fixture.repository->registerIdentityFunc(
        "NoCreator", [](std::shared_ptr<WdoHandleCtx>, std::shared_ptr<WdoStoreConfig>) { return std::string("x"); });
    fixture.repository->registerIdentityFunc("Refusing",
                                             [](std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoStoreConfig>) {
                                                 ctx->setError(4112, "bad uri");
                                                 return std::string();
                                             });
    fixture.repository->registerIdentityFunc(
        "Failing", [](std::shared_ptr<WdoHandleCtx>, std::shared_ptr<WdoStoreConfig>) { return std::string("f"); });
    fixture.repository->registerCreateFunc("Failing",
                                           [](std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoStoreConfig>) {
                                               ctx->setError(3005, "init failed");
                                               return std::shared_ptr<WdoStore>();
                                           });
    fixture.repository->registerIdentityFunc(
        "Silent", [](std::shared_ptr<WdoHandleCtx>, std::shared_ptr<WdoStoreConfig>) { return std::string("s"); });
    fixture.repository->registerCreateFunc(
        "Silent", [](std::shared_ptr<WdoHandleCtx>, std::shared_ptr<WdoStoreConfig>) { return nullptr; });

    struct Case {
        const char* kind;
        int code;
        const char* message;  // null: no message
    };
    const Case cases[] = {
        {"Unregistered", 0, nullptr},  {"WdoStore", 0, nullptr},         {"NoCreator", 4120, "store is null"},
        {"Refusing", 4112, "bad uri"}, {"Failing", 3005, "init failed"}, {"Silent", 4120, "store is null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto ctx = std::make_shared<WdoHandleCtx>();
        EXPECT_FALSE(fixture.repository->getStore(ctx, repoConfig("k", c.kind)));
        EXPECT_EQ(ctx->getStatus()->code, c.code);
        EXPECT_EQ(ctx->getStatus()->toString(), c.message ? c.message : "null");
    }
    auto base = std::make_shared<WdoHandleCtx>();
    EXPECT_FALSE(fixture.repository->getStore(base, std::make_shared<WdoStoreConfig>()));
    EXPECT_TRUE(base->isOk()) << "the base configuration's kind has no identity function";

    auto nullConfig = std::make_shared<WdoHandleCtx>();
    EXPECT_FALSE(fixture.repository->getStore(nullConfig, nullptr));
    EXPECT_EQ(nullConfig->getStatus()->code, 4120);
    EXPECT_EQ(fixture.repository->getCacheSize(), 0);
}

TEST(WdoStoreRepositoryTest, AnEarlierErrorStaysAndIsNotFlippedToOk) {
    RepoFixture fixture;
    auto ctx = std::make_shared<WdoHandleCtx>();
    ctx->setError(3001, "earlier failure");
    auto handedOut = ctx->getStatus();
    EXPECT_FALSE(fixture.repository->getStore(ctx, repoConfig("a")));
    EXPECT_EQ(handedOut->code, 3001) << "a status handed out earlier keeps its outcome";
    EXPECT_EQ(ctx->getStatus()->code, 3001);
    EXPECT_EQ(ctx->getStatus()->toString(), "earlier failure");
    EXPECT_EQ(fixture.created->load(), 0) << "nothing is created for a failed request";

    // A null context is served with a private one.
    EXPECT_TRUE(fixture.repository->getStore(nullptr, repoConfig("a")));
}

TEST(WdoStoreRepositoryTest, RegisteringAgainReplacesTheFunctions) {
    RepoFixture fixture;
    fixture.repository->registerCreateFunc("TestStore",
                                           [](std::shared_ptr<WdoHandleCtx>, std::shared_ptr<WdoStoreConfig>) {
                                               return std::make_shared<RepoTestStore>("replacement");
                                           });
    auto store = fixture.repository->getStore(std::make_shared<WdoHandleCtx>(), repoConfig("a"));
    ASSERT_TRUE(store);
    EXPECT_EQ(std::static_pointer_cast<RepoTestStore>(store)->key, "replacement");
    EXPECT_EQ(fixture.created->load(), 0);
}

TEST(WdoStoreRepositoryTest, ManyThreadsGetOneStorePerIdentity) {
    RepoFixture fixture;
    constexpr int kThreads = 16;
    constexpr int kIdentities = 8;  // within the capacity: nothing is evicted
    constexpr int kRounds = 200;
    std::vector<std::vector<std::shared_ptr<WdoStore>>> seen(kThreads,
                                                             std::vector<std::shared_ptr<WdoStore>>(kIdentities));
    std::atomic<bool> go{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int round = 0; round < kRounds; ++round) {
                const int identity = (t + round) % kIdentities;
                auto ctx = std::make_shared<WdoHandleCtx>();
                auto store = fixture.repository->getStore(ctx, repoConfig("id" + std::to_string(identity)));
                if (!store || !ctx->isOk()) {
                    failures.fetch_add(1);
                    continue;
                }
                auto& first = seen[t][identity];
                if (!first) {
                    first = store;
                } else if (first != store) {
                    failures.fetch_add(1);
                }
                if (round % 50 == 0) {
                    fixture.repository->getCacheSize();
                }
            }
        });
    }
    go.store(true);
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    for (int identity = 0; identity < kIdentities; ++identity) {
        std::set<WdoStore*> distinct;
        for (int t = 0; t < kThreads; ++t) {
            distinct.insert(seen[t][identity].get());
        }
        EXPECT_EQ(distinct.size(), 1u) << "identity " << identity;
    }
    EXPECT_EQ(fixture.repository->getCacheSize(), kIdentities);
}

TEST(WdoStoreServiceTest, OneServiceAndRepositoryPerProcess) {
    std::vector<std::thread> threads;
    std::vector<WdoStoreRepository*> repositories(8);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back(
            [&repositories, t] { repositories[t] = WdoStoreService::getInstance()->getRepository().get(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    ASSERT_NE(repositories[0], nullptr);
    for (auto* repository : repositories) {
        EXPECT_EQ(repository, repositories[0]);
    }
    EXPECT_EQ(&WdoStoreService::getInstance(), &WdoStoreService::getInstance());
}

}  // namespace
