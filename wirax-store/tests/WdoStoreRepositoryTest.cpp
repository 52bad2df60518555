/*
 * Exercises a repository that turns a configuration into a store: the configuration's kind selects
 * an identity function, the identity text is looked up in a bounded cache, and a create function
 * for the kind runs on a miss. Fake configurations and stores carry a key, and counters record how
 * often the registered functions run, so a test can tell a cache hit from a new store. Results
 * come back by two ways, the returned pointer and the status in the request context, and an error
 * already in the context stops the request. Later tests cover identities kept inside configuration
 * objects, and threads that share a repository.
 */
#include "wirax-store/core/WdoStoreRepository.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoLoginUser.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreConfig.h"
#include "wirax-store/core/WdoStoreService.h"

namespace {

class RepoTestConfig : public WdoStoreConfig {
public:
    // The kind pointer is stored as it is, without copying the text, so it must outlive the
    // configuration; the tests pass string literals.
    RepoTestConfig(const char* kind, const std::string& key) : kind_(kind) {
        setCacheKey(std::make_shared<std::string>(key));
    }
    const char* type() override { return kind_; }

private:
    const char* kind_;
};

// Remembers the key it was created with, so that a test can cast a returned store back and see
// which configuration it was made for.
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
                // Key "a" gives "TYPE:TestStore.a". A null and an empty key both give
                // "TYPE:TestStore", so such configurations would share one store.
                auto key = config->getCacheKey();
                return std::string("TYPE:TestStore") + (key && !key->empty() ? "." + *key : "");
            });
        // The lambda gets its own reference to the counter. It can therefore live in the
        // repository for as long as needed without pointing back into the fixture.
        auto counter = created;
        repository->registerCreateFunc(
            "TestStore", [counter](std::shared_ptr<WdoHandleCtx>, std::shared_ptr<WdoStoreConfig> config) {
                counter->fetch_add(1);
                // Needs a non-null cache key, unlike the identity function above; repoConfig()
                // sets one each time.
                return std::make_shared<RepoTestStore>(*config->getCacheKey());
            });
    }
};

TEST(WdoStoreRepositoryTest, EqualIdentitiesShareOneStore) {
    RepoFixture fixture;
    auto ctx = std::make_shared<WdoHandleCtx>();
    // The two calls pass different configuration objects with the same key, so sharing must come
    // from the identity text and not from the object's address.
    auto first = fixture.repository->getStore(ctx, repoConfig("a"));
    auto second = fixture.repository->getStore(ctx, repoConfig("a"));
    ASSERT_TRUE(first);
    EXPECT_TRUE(ctx->isOk());
    EXPECT_EQ(first, second);
    EXPECT_EQ(fixture.created->load(), 1) << "the second call creates nothing";
    auto other = fixture.repository->getStore(ctx, repoConfig("b"));
    EXPECT_NE(other, first);
    // Three requests but two identities, "a" and "b". The capacity of 10 is what a repository has
    // before any reset.
    EXPECT_EQ(fixture.repository->getCacheSize(), 2);
    EXPECT_EQ(fixture.repository->getCacheCapacity(), 10);
}

TEST(WdoStoreRepositoryTest, TheEleventhIdentityEvictsTheLeastRecentlyUsed) {
    RepoFixture fixture;
    auto ctx = std::make_shared<WdoHandleCtx>();
    std::vector<std::shared_ptr<WdoStore>> stores;
    for (int i = 1; i <= 10; ++i) {
        // stores[0] belongs to K1 and stores[9] to K10, which fills the cache exactly to its
        // capacity.
        stores.push_back(fixture.repository->getStore(ctx, repoConfig(std::string("K").append(std::to_string(i)))));
    }
    // This hit makes K1 the most recently used and leaves K2 as the oldest, so K11 pushes out K2.
    // Without this request K1 would be the one to go.
    EXPECT_EQ(fixture.repository->getStore(ctx, repoConfig("K1")), stores[0]);
    fixture.repository->getStore(ctx, repoConfig("K11"));
    EXPECT_EQ(fixture.repository->getCacheSize(), 10);
    EXPECT_EQ(fixture.repository->getStore(ctx, repoConfig("K1")), stores[0]) << "K1 stayed";
    // Ten stores for K1 to K10 and one for K11; the repeated requests for K1 add none.
    EXPECT_EQ(fixture.created->load(), 11);
    auto k2 = fixture.repository->getStore(ctx, repoConfig("K2"));
    // The vector still owns the evicted store, so its address cannot be reused and the pointer
    // comparison is meaningful.
    EXPECT_NE(k2, stores[1]) << "K2 was evicted, so a new store is made";
    EXPECT_EQ(fixture.created->load(), 12);
}

TEST(WdoStoreRepositoryTest, ResetCacheCapacity) {
    RepoFixture fixture;
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto kept = fixture.repository->getStore(ctx, repoConfig("a"));
    // A reset empties the cache besides setting the new capacity, so the next request for "a" has
    // to create a store again.
    fixture.repository->resetCacheCapacity(3);
    EXPECT_EQ(fixture.repository->getCacheSize(), 0);
    EXPECT_EQ(fixture.repository->getCacheCapacity(), 3);
    EXPECT_EQ(std::static_pointer_cast<RepoTestStore>(kept)->key, "a") << "a store handed out stays usable";
    // Four identities go into three places, so the size stops at 3.
    for (const char* key : {"a", "b", "c", "d"}) {
        fixture.repository->getStore(ctx, repoConfig(key));
    }
    EXPECT_EQ(fixture.repository->getCacheSize(), 3);

    // This reset drops the three entries too, so the 25 counted below all come from the loop.
    fixture.repository->resetCacheCapacity(-1);
    for (int i = 0; i < 25; ++i) {
        fixture.repository->getStore(ctx, repoConfig(std::to_string(i)));
    }
    EXPECT_EQ(fixture.repository->getCacheSize(), 25) << "a negative capacity never evicts";
}

TEST(WdoStoreRepositoryTest, Failures) {
    RepoFixture fixture;
    // Each kind registered here stops at a different step: no create function, an identity
    // function that reports an error, a create function that reports one, and a create function
    // that returns null without a word.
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
    // Returns null and leaves the status alone. The repository then supplies the error itself,
    // code 4120 with "store is null", the same as for a kind without a create function.
    fixture.repository->registerCreateFunc(
        "Silent", [](std::shared_ptr<WdoHandleCtx>, std::shared_ptr<WdoStoreConfig>) { return nullptr; });

    struct Case {
        const char* kind;
        int code;
        const char* message;  // null: no message
    };
    // The first two kinds have no identity function. They yield a null store while the status
    // stays at code 0, so a caller must check the pointer as well as the status.
    const Case cases[] = {
        {"Unregistered", 0, nullptr},  {"WdoStore", 0, nullptr},         {"NoCreator", 4120, "store is null"},
        {"Refusing", 4112, "bad uri"}, {"Failing", 3005, "init failed"}, {"Silent", 4120, "store is null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Each case needs a new context, because an error left by the one before would stop the
        // next request.
        auto ctx = std::make_shared<WdoHandleCtx>();
        EXPECT_FALSE(fixture.repository->getStore(ctx, repoConfig("k", c.kind)));
        EXPECT_EQ(ctx->getStatus()->code, c.code);
        // A status without a message prints as the text "null", so a null message in the table is
        // compared with that.
        EXPECT_EQ(ctx->getStatus()->toString(), c.message ? c.message : "null");
    }
    auto base = std::make_shared<WdoHandleCtx>();
    EXPECT_FALSE(fixture.repository->getStore(base, std::make_shared<WdoStoreConfig>()));
    EXPECT_TRUE(base->isOk()) << "the base configuration's kind has no identity function";

    auto nullConfig = std::make_shared<WdoHandleCtx>();
    // A null configuration is reported as an error, unlike an unregistered kind, which passes
    // without one.
    EXPECT_FALSE(fixture.repository->getStore(nullConfig, nullptr));
    EXPECT_EQ(nullConfig->getStatus()->code, 4120);
    // No failed request leaves an entry in the cache, not even for the kinds whose identity was
    // computed.
    EXPECT_EQ(fixture.repository->getCacheSize(), 0);
}

TEST(WdoStoreRepositoryTest, AnEarlierErrorStaysAndIsNotFlippedToOk) {
    RepoFixture fixture;
    auto ctx = std::make_shared<WdoHandleCtx>();
    ctx->setError(3001, "earlier failure");
    // Taken before the call, so the checks below cover both this status object and whatever the
    // context holds afterwards.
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
    // The fixture's create function did the counting. Zero shows that it was replaced and did not
    // run beside the new one.
    EXPECT_EQ(fixture.created->load(), 0);
}

// The "Whole" kind's identity reads everything a configuration holds: cache key, URI, user
// name and every option; counts its calls.
struct WholeIdentityFixture : RepoFixture {
    // Counts identity calls apart from created stores, which makes it visible when an identity is
    // reused without being computed again.
    std::shared_ptr<std::atomic<int>> identified = std::make_shared<std::atomic<int>>(0);

    WholeIdentityFixture() {
        auto calls = identified;
        repository->registerIdentityFunc(
            "Whole", [calls](const std::shared_ptr<WdoHandleCtx>&, const std::shared_ptr<WdoStoreConfig>& config) {
                calls->fetch_add(1);
                return wholeIdentity(*config);
            });
        repository->registerCreateFunc("Whole", [](std::shared_ptr<WdoHandleCtx>, std::shared_ptr<WdoStoreConfig> c) {
            return std::make_shared<RepoTestStore>(wholeIdentity(*c));
        });
    }

    static std::string wholeIdentity(WdoStoreConfig& config) {
        auto text = [](const std::shared_ptr<std::string>& s) { return s ? "[" + *s + "]" : std::string("-"); };
        std::string id = text(config.getCacheKey()) + text(config.storeUri);
        id += config.loginUser ? text(config.loginUser->userName) : "-";
        for (const auto& [k, v] : config.getAll()) id += ";" + k + "=" + v;
        return id;
    }
};

std::shared_ptr<WdoStoreConfig> wholeConfig() {
    auto c = repoConfig("key", "Whole");
    c->storeUri = std::make_shared<std::string>("kvy://a/");
    c->loginUser = std::make_shared<WdoLoginUser>(std::make_shared<std::string>("alice"));
    c->setString("x", "1");
    return c;
}

// One configuration object changed again and again between requests (more often than the
// identities one object keeps): every request gets the store of what the configuration
// holds now, the one a fresh object with equal contents gets.
TEST(WdoStoreRepositoryTest, AChangedConfigurationGetsTheStoreOfItsNewContents) {
    WholeIdentityFixture fixture;
    using Change = std::function<void(WdoStoreConfig&)>;
    // The order matters, as each change builds on what the ones before left. The userName step
    // dereferences the loginUser, and the last step gives "z", brought in by the assignment,
    // another value.
    const std::pair<const char*, Change> changes[] = {
        {"setString", [](WdoStoreConfig& c) { c.setString("x", "2"); }},
        {"setInt32", [](WdoStoreConfig& c) { c.setInt32("y", 3); }},
        {"setBool", [](WdoStoreConfig& c) { c.setBool("y", true); }},
        {"setCacheKey", [](WdoStoreConfig& c) { c.setCacheKey(std::make_shared<std::string>("key2")); }},
        {"storeUri", [](WdoStoreConfig& c) { c.storeUri = std::make_shared<std::string>("kvy://b/"); }},
        {"loginUser",
         [](WdoStoreConfig& c) { c.loginUser = std::make_shared<WdoLoginUser>(std::make_shared<std::string>("bob")); }},
        {"userName", [](WdoStoreConfig& c) { c.loginUser->userName = std::make_shared<std::string>("carol"); }},
        {"assignment",
         [](WdoStoreConfig& c) {
             WdoStoreConfig other;
             other.setString("z", "9");
             // Assigns the WdoOptions part alone, so storeUri and loginUser keep their values
             // while the options are exchanged.
             static_cast<WdoOptions&>(c) = other;
         }},
        {"setString back", [](WdoStoreConfig& c) { c.setString("z", "8"); }},
    };
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto config = wholeConfig();
    auto previous = fixture.repository->getStore(ctx, config);
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // Some changes go through a setter, while others write a public field or the name inside
        // the user object. A kept identity must be found outdated in both cases, even when no
        // method of the configuration was called.
        change(*config);
        auto store = fixture.repository->getStore(ctx, config);
        ASSERT_TRUE(store);
        // previous still owns its store, so a new store cannot turn up at the same address and
        // hide a difference.
        EXPECT_NE(store, previous);
        EXPECT_EQ(std::static_pointer_cast<RepoTestStore>(store)->key, WholeIdentityFixture::wholeIdentity(*config));

        // A fresh object with the same contents shares the store.
        auto fresh = repoConfig("", "Whole");
        // Copies the WdoStoreConfig part only. The kind belongs to the derived class and is not
        // assigned, which is why the new object is made with "Whole" from the start.
        static_cast<WdoStoreConfig&>(*fresh) = *config;
        EXPECT_EQ(fixture.repository->getStore(ctx, fresh), store);
        previous = store;
    }
    EXPECT_TRUE(ctx->isOk());

    // An unchanged configuration is identified once; a copy is an object of its own.
    auto steady = wholeConfig();
    const int before = fixture.identified->load();
    auto first = fixture.repository->getStore(ctx, steady);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(fixture.repository->getStore(ctx, steady), first);
    }
    // The first request computes the identity and the five that follow reuse it, so the count goes
    // up by one.
    EXPECT_EQ(fixture.identified->load(), before + 1);
    // Copying as RepoTestConfig keeps the kind. A copy made as plain WdoStoreConfig would lose the
    // derived part, and with it the "Whole" type.
    std::shared_ptr<WdoStoreConfig> copy = std::make_shared<RepoTestConfig>(static_cast<RepoTestConfig&>(*steady));
    EXPECT_EQ(fixture.repository->getStore(ctx, copy), first);
    copy->setString("x", "copy");
    EXPECT_NE(fixture.repository->getStore(ctx, copy), first);
    EXPECT_EQ(fixture.repository->getStore(ctx, steady), first) << "changing a copy leaves the original";
    // One call for steady, one for the new copy and one for the copy after its change. The last
    // request for steady adds none, so changing the copy did not make the original's identity
    // outdated.
    EXPECT_EQ(fixture.identified->load(), before + 3);
}

// Identities kept in a configuration belong to one repository and to its identity
// functions as registered when they were computed.
TEST(WdoStoreRepositoryTest, KeptIdentitiesFollowTheRepositoryAndItsIdentityFunctions) {
    RepoFixture one;
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto config = repoConfig("a");
    auto fromOne = one.repository->getStore(ctx, config);
    {
        RepoFixture two;
        // The same configuration object now serves two repositories. Both compute the same
        // identity text, yet each has to look it up in its own cache; going back and forth must
        // not mix the stores.
        auto fromTwo = two.repository->getStore(ctx, config);
        ASSERT_TRUE(fromTwo);
        EXPECT_NE(fromTwo, fromOne) << "each repository makes its own store";
        EXPECT_EQ(two.repository->getStore(ctx, config), fromTwo);
        EXPECT_EQ(one.repository->getStore(ctx, config), fromOne);
    }
    for (int i = 0; i < 3; ++i) {  // repositories made afterwards (perhaps at the same address)
        RepoFixture later;
        // Each repository of this loop is destroyed before the next is made. What the
        // configuration kept for a dead one must not count for its successor, so each creates
        // exactly one store.
        EXPECT_NE(later.repository->getStore(ctx, config), fromOne);
        EXPECT_EQ(later.created->load(), 1);
    }

    // A new identity function for the kind: the configuration is identified by it.
    one.repository->registerIdentityFunc(
        "TestStore", [](const std::shared_ptr<WdoHandleCtx>&, const std::shared_ptr<WdoStoreConfig>&) {
            return std::string("everything is one");
        });
    // The configuration still keeps "TYPE:TestStore.a" from the old function. That must be dropped
    // on registration, or this request would return fromOne.
    auto renamed = one.repository->getStore(ctx, config);
    EXPECT_NE(renamed, fromOne);
    // Key "b" now has the same identity as "a", so it finds the store just made. Two stores were
    // created in all: fromOne and renamed.
    EXPECT_EQ(one.repository->getStore(ctx, repoConfig("b")), renamed);
    EXPECT_EQ(one.created->load(), 2);
    EXPECT_TRUE(ctx->isOk());
}

// Threads share configuration objects while stores are evicted and identity functions are
// registered again; every store handed out is the one of its configuration.
TEST(WdoStoreRepositoryTest, ThreadsSharingConfigurationsGetTheirStores) {
    RepoFixture fixture;
    std::vector<std::shared_ptr<WdoStoreConfig>> configs;
    for (int i = 0; i < 14; ++i) {  // more than the capacity: hits and evictions mix
        configs.push_back(repoConfig("shared" + std::to_string(i)));
    }
    // Gives the same text as the fixture's function, for example "TYPE:TestStore.shared3".
    // Registering it again therefore makes kept identities outdated without changing which store
    // belongs to a configuration.
    auto identity = [](const std::shared_ptr<WdoHandleCtx>&, const std::shared_ptr<WdoStoreConfig>& config) {
        return "TYPE:TestStore." + *config->getCacheKey();
    };
    std::atomic<bool> go{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Threads wait here until the last one has been started, so that their requests really
            // overlap.
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int round = 0; round < 400; ++round) {
                // Thread 0 alone registers, at rounds 0, 40 and so on up to 360, ten times in the
                // middle of the other threads' requests.
                if (t == 0 && round % 40 == 0) {
                    fixture.repository->registerIdentityFunc("TestStore", identity);
                }
                // Threads start at different places and then walk through all 14 configurations:
                // thread 1 begins at index 5, thread 3 at 15 % 14 = 1.
                const auto& config = configs[(t * 5 + round) % configs.size()];
                auto ctx = std::make_shared<WdoHandleCtx>();
                auto store = std::static_pointer_cast<RepoTestStore>(fixture.repository->getStore(ctx, config));
                // The key comparison catches a store that was handed out for another
                // configuration, which a null check alone would miss.
                if (!store || !ctx->isOk() || store->key != *config->getCacheKey()) {
                    failures.fetch_add(1);
                }
            }
        });
    }
    go.store(true);
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    // With 14 identities in use the cache is full at the end, and concurrent inserts must not have
    // pushed it beyond 10.
    EXPECT_EQ(fixture.repository->getCacheSize(), 10);
}

TEST(WdoStoreRepositoryTest, ManyThreadsGetOneStorePerIdentity) {
    RepoFixture fixture;
    constexpr int kThreads = 16;
    constexpr int kIdentities = 8;  // within the capacity: nothing is evicted
    constexpr int kRounds = 200;
    // One row for each thread, sized before the threads start. A thread writes only its own row
    // and the main thread reads after join(), so no lock is needed.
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
                // In 200 rounds a thread asks for each of the 8 identities 25 times, so every slot
                // of its row gets filled. Thread 3 in round 6 asks for identity 1.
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
                // Reads the size in rounds 0, 50, 100 and 150, so that it runs while other threads
                // are looking up and inserting. The value itself cannot be predicted here and is
                // ignored.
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
        // Each thread has already checked that its own results agree. Comparing across the rows
        // shows that two threads missing at the same time did not end up with two stores.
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
    // Sized in advance so that each thread writes its own element and the vector never grows while
    // they run.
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
    // getInstance() returns a reference, and equal addresses show that it refers to one lasting
    // pointer object rather than to a new one for each call.
    EXPECT_EQ(&WdoStoreService::getInstance(), &WdoStoreService::getInstance());
}

}  // namespace
