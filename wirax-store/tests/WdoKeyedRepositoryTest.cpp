/*
 * Checks a keyed repository's lookup, creation and caching through a small test subclass, run over
 * an LRU and a FIFO cache. A request names a kind and a key; the identity function registered for
 * the kind turns them into the cache key, and on a miss the kind's create function makes the
 * product. Tests tell hits from misses by counting creator runs and comparing product pointers,
 * and read errors from the handle context passed with each request. The later tests add threads:
 * one replaces an identity function during lookups, the other holds a creator open to observe the
 * per-kind creation lock.
 */
#include "wirax-store/core/WdoKeyedRepository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "wirax-base/core/WcomLruCache.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoKeyedFactory.h"
#include "wirax-store/core/auth/WcomFifoCache.h"

namespace {

struct KeyedOptions {
    std::string kind = "K";
    std::string key;
    // The pointer refers into kind, so it holds only while these options live and kind is
    // unchanged.
    const char* type() const { return kind.c_str(); }
};

struct KeyedProduct {
    std::string key;
};

using KeyedFactory = WdoKeyedFactory<KeyedOptions, KeyedProduct>;

// What a create function does, by the options' key.
enum class Outcome { kMade, kMadeWithError, kNothingWithError, kNothing };

template <typename Cache>
class KeyedRepository : public WdoKeyedRepository<KeyedOptions, KeyedProduct, KeyedFactory, Cache> {
public:
    using Base = WdoKeyedRepository<KeyedOptions, KeyedProduct, KeyedFactory, Cache>;
    // Room for three products; the eviction test relies on a fourth insertion pushing one out.
    KeyedRepository() : Base(3) {}

    // Handed to getOrCreate on every get, so a test sets its fields before the first lookup.
    typename Base::Creation creation;
    // Lookups from several threads reach this map through operator[], which inserts a missing
    // kind. Entries therefore have to exist before such threads start.
    std::map<std::string, std::mutex> kindLocks;

    std::shared_ptr<KeyedProduct> get(std::shared_ptr<WdoHandleCtx> ctx, const std::string& key,
                                      const std::string& kind = "K") {
        auto options = std::make_shared<KeyedOptions>();
        options->kind = kind;
        options->key = key;
        return Base::getOrCreate(ctx, options, creation);
    }
    // Takes the finished cache key, not an options key: a product meant for kind "K" and key "x"
    // goes in as "K:x".
    void put(const std::string& key) { Base::put(key, std::make_shared<KeyedProduct>(KeyedProduct{key})); }
};

// Registers an identity of the form "kind:key" and a creator that acts out the given outcome. The
// creator keeps a reference to made, so the counter must outlive every creation.
template <typename Repository>
void registerKind(Repository& repository, const std::string& kind, Outcome outcome, std::atomic<int>& made) {
    repository.registerIdentityFunc(
        kind, [](std::shared_ptr<WdoHandleCtx>, std::shared_ptr<KeyedOptions> o) { return o->kind + ":" + o->key; });
    repository.registerCreateFunc(
        kind, [outcome, &made](std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<KeyedOptions> o) {
            // Counted before the outcome is acted on, so failed creations show up in the count
            // too.
            ++made;
            if (outcome == Outcome::kMadeWithError || outcome == Outcome::kNothingWithError) {
                ctx->setError(3005, "creator failed");
            }
            const bool gives = outcome == Outcome::kMade || outcome == Outcome::kMadeWithError;
            return gives ? std::make_shared<KeyedProduct>(KeyedProduct{o->key}) : nullptr;
        });
}

using LruRepository = KeyedRepository<WcomLruCache<std::string, std::shared_ptr<KeyedProduct>>>;
using FifoRepository = KeyedRepository<WcomFifoCache<std::string, std::shared_ptr<KeyedProduct>>>;

TEST(WdoKeyedRepositoryTest, WhatACreatorGivesBackUnderEitherPolicy) {
    struct Case {
        Outcome outcome;
        bool handOutFailed;
        bool product;  // a product is handed out
        int code;
        const char* message;
        bool cached;  // a second request makes nothing new
    };
    // Only a product made without an error is cached. With handOutFailed, a product made despite
    // an error is still handed out with code 3005, but a second request creates again. When
    // nothing was made, the same flag turns the creator's 3005 into 4120 with nullText as the
    // message.
    const Case cases[] = {
        {Outcome::kMade, false, true, 0, nullptr, true},
        {Outcome::kMade, true, true, 0, nullptr, true},
        {Outcome::kMadeWithError, false, false, 3005, "creator failed", false},
        {Outcome::kMadeWithError, true, true, 3005, "creator failed", false},
        {Outcome::kNothingWithError, false, false, 3005, "creator failed", false},
        {Outcome::kNothingWithError, true, false, 4120, "nothing made", false},
        {Outcome::kNothing, false, false, 4120, "nothing made", false},
        {Outcome::kNothing, true, false, 4120, "nothing made", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "outcome " << static_cast<int>(c.outcome) << " handOutFailed " << c.handOutFailed);
        LruRepository repository;
        repository.creation.nullText = "nothing made";
        repository.creation.handOutFailed = c.handOutFailed;
        std::atomic<int> made{0};
        registerKind(repository, "K", c.outcome, made);
        auto ctx = std::make_shared<WdoHandleCtx>();
        auto product = repository.get(ctx, "a");
        EXPECT_EQ(product != nullptr, c.product);
        EXPECT_EQ(ctx->getStatus()->code, c.code);
        if (c.message) {
            ASSERT_TRUE(ctx->getStatus()->message);
            EXPECT_EQ(*ctx->getStatus()->message, c.message);
        }
        EXPECT_EQ(repository.getCacheSize(), c.cached ? 1u : 0u);
        // A fresh context keeps an error from the first request out of the second.
        auto again = std::make_shared<WdoHandleCtx>();
        auto second = repository.get(again, "a");
        // A cached product leaves the count at 1; otherwise the second request runs the creator
        // again and makes it 2.
        EXPECT_EQ(made.load(), c.cached ? 1 : 2);
        if (c.cached) {
            EXPECT_EQ(second, product);
        }
    }
}

TEST(WdoKeyedRepositoryTest, UnknownKindsAndFailedIdentitiesLeaveNothingBehind) {
    FifoRepository repository;
    std::atomic<int> made{0};
    registerKind(repository, "K", Outcome::kMade, made);
    auto ctx = std::make_shared<WdoHandleCtx>();
    EXPECT_EQ(repository.get(ctx, "a", "Unknown"), nullptr);
    // An unknown kind gives null without an error, which also lets the next lookup reuse this
    // context.
    EXPECT_TRUE(ctx->isOk());
    repository.registerIdentityFunc("Refusing", [](std::shared_ptr<WdoHandleCtx> c, std::shared_ptr<KeyedOptions>) {
        c->setError(4112, "bad key");
        return std::string();
    });
    EXPECT_EQ(repository.get(ctx, "a", "Refusing"), nullptr);
    EXPECT_EQ(ctx->getStatus()->code, 4112);
    EXPECT_EQ(made.load(), 0);
    EXPECT_EQ(repository.getCacheSize(), 0u);
}

// A lookup calls the identity function registered for its kind where it is held: one that
// replaces it while others look up is used by every lookup after the registration, no
// lookup meanwhile fails, and an emptied function makes the kind unknown again.
TEST(WdoKeyedRepositoryTest, AnIdentityReplacedWhileOthersLookUpTakesEffect) {
    LruRepository repository;
    std::atomic<int> made{0};
    registerKind(repository, "K", Outcome::kMade, made);
    auto ctx = std::make_shared<WdoHandleCtx>();
    // Cached under "K:a". Holding the pointer keeps this product alive, so no later product can
    // share its address and the inequality check below is meaningful.
    const auto before = repository.get(ctx, "a");
    ASSERT_TRUE(before);
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        // Each lookup gets its own context, so an error is charged to the lookup that caused it.
        readers.emplace_back([&] {
            while (!stop) {
                auto own = std::make_shared<WdoHandleCtx>();
                auto product = repository.get(own, "a");
                if (!product || product->key != "a" || !own->isOk()) ++failures;
            }
        });
    }
    for (int round = 0; round < 50; ++round) {
        // Each round changes the cache key, for example to "7#a" in round 7, so the product cached
        // under the previous key is no longer found.
        repository.registerIdentityFunc("K", [round](std::shared_ptr<WdoHandleCtx>, std::shared_ptr<KeyedOptions> o) {
            return std::to_string(round) + "#" + o->key;
        });
        std::this_thread::yield();
    }
    stop = true;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(failures.load(), 0);
    // The last registration was round 49, so this looks up "49#a" and cannot find the product
    // stored under "K:a".
    const auto after = repository.get(ctx, "a");
    EXPECT_NE(after, before);
    EXPECT_EQ(repository.get(ctx, "a"), after);
    // At least one creation for "K:a" and one for "49#a"; how many rounds in between the readers
    // catch depends on scheduling.
    EXPECT_GE(made.load(), 2);

    repository.registerIdentityFunc("K", nullptr);
    EXPECT_EQ(repository.get(ctx, "a"), nullptr);
    EXPECT_TRUE(ctx->isOk());
}

// The cache decides the eviction order: the least recently used goes from an LRU cache,
// the oldest insertion from a FIFO cache, however recently it was used.
TEST(WdoKeyedRepositoryTest, TheCacheDecidesWhatIsEvicted) {
    // Fills the cache with 1, 2, 3, uses 1 again, then adds 4. LRU drops 2 and keeps 1; FIFO drops
    // 1 as the oldest insertion, so asking for it again makes a new product. Returns whether the
    // first product survived.
    auto survivorsAfterUsingTheFirst = [](auto& repository) {
        std::atomic<int> made{0};
        registerKind(repository, "K", Outcome::kMade, made);
        auto ctx = std::make_shared<WdoHandleCtx>();
        auto first = repository.get(ctx, "1");
        repository.get(ctx, "2");
        repository.get(ctx, "3");
        EXPECT_EQ(repository.get(ctx, "1"), first);  // a hit: nothing made
        repository.get(ctx, "4");                    // capacity 3: one goes
        EXPECT_EQ(repository.getCacheSize(), 3u);
        const int before = made.load();
        const bool firstKept = repository.get(ctx, "1") == first;
        EXPECT_EQ(made.load(), before + (firstKept ? 0 : 1));
        return firstKept;
    };
    LruRepository lru;
    FifoRepository fifo;
    EXPECT_TRUE(survivorsAfterUsingTheFirst(lru));
    EXPECT_FALSE(survivorsAfterUsingTheFirst(fifo));

    // Changing the capacity also empties the cache, so the lookup of "x" below can only find what
    // put stores.
    fifo.resetCacheCapacity(5);
    EXPECT_EQ(fifo.getCacheSize(), 0u);
    EXPECT_EQ(fifo.getCacheCapacity(), 5);
    fifo.put("K:x");
    auto ctx = std::make_shared<WdoHandleCtx>();
    ASSERT_TRUE(fifo.get(ctx, "x"));
    EXPECT_EQ(fifo.get(ctx, "x")->key, "K:x");  // the put product, not a new one
}

// With a creation lock per kind, creations of one kind run one after another while
// another kind is created meanwhile; concurrent misses of one key share one product.
TEST(WdoKeyedRepositoryTest, ACreationLockSerialisesOneKindOnly) {
    FifoRepository repository;
    // Guards lockers, open, running and mostRunning; changed is notified when one of them moves.
    std::mutex gate;
    std::condition_variable changed;
    int lockers = 0;  // callers that have asked for a kind's creation lock
    // The gate is released before the kind's lock is taken. A caller blocked on that lock while
    // holding the gate would stop the running creator from taking the gate again, and neither
    // could go on.
    repository.creation.lockCreation = [&](KeyedOptions& o) {
        {
            std::lock_guard<std::mutex> lock(gate);
            ++lockers;
        }
        changed.notify_all();
        return std::unique_lock<std::mutex>(repository.kindLocks[o.kind]);
    };
    bool open = false;
    std::map<std::string, int> running;
    std::map<std::string, int> mostRunning;
    std::atomic<int> made{0};
    for (const std::string kind : {"Slow", "Fast"}) {
        repository.registerIdentityFunc(kind, [](std::shared_ptr<WdoHandleCtx>, std::shared_ptr<KeyedOptions> o) {
            return o->kind + ":" + o->key;
        });
        repository.registerCreateFunc(kind, [&](std::shared_ptr<WdoHandleCtx>, std::shared_ptr<KeyedOptions> o) {
            ++made;
            std::unique_lock<std::mutex> lock(gate);
            // Records the highest number of creators of this kind inside at once; a value of 2
            // would mean the lock did not serialise them.
            mostRunning[o->kind] = std::max(mostRunning[o->kind], ++running[o->kind]);
            changed.notify_all();
            if (o->kind == "Slow") {
                // Waiting releases the gate, which lets the Fast creator and the test thread
                // proceed while this creation stays unfinished.
                changed.wait(lock, [&] { return open; });
            }
            --running[o->kind];
            return std::make_shared<KeyedProduct>(KeyedProduct{o->key});
        });
    }
    // Both entries are made while there is one thread, so the concurrent operator[] calls only
    // find them.
    repository.kindLocks["Slow"];
    repository.kindLocks["Fast"];

    std::shared_ptr<KeyedProduct> slow[2];
    std::thread first([&] { slow[0] = repository.get(std::make_shared<WdoHandleCtx>(), "same", "Slow"); });
    {
        // Once the first creator is known to be inside, nothing is cached for "same" yet, so the
        // second request must miss.
        std::unique_lock<std::mutex> lock(gate);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return running["Slow"] == 1; }));
    }
    std::thread second([&] { slow[1] = repository.get(std::make_shared<WdoHandleCtx>(), "same", "Slow"); });
    // The other kind is made while the slow one is held up.
    auto fast =
        std::async(std::launch::async, [&] { return repository.get(std::make_shared<WdoHandleCtx>(), "f", "Fast"); });
    // Kept in a variable and asserted only after the joins: a fatal assertion here would leave the
    // function with joinable threads, which ends the program.
    const bool fastDone = fast.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    {
        std::unique_lock<std::mutex> lock(gate);
        // The second caller has reached the lock; without it, it would be creating by now.
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return lockers == 3; }));
        // Expects a timeout: for 200 ms no second Slow creator may appear beside the one held up.
        EXPECT_FALSE(changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return running["Slow"] == 2; }));
        open = true;
    }
    changed.notify_all();
    first.join();
    second.join();
    ASSERT_TRUE(fastDone);
    EXPECT_TRUE(fast.get());
    EXPECT_EQ(mostRunning["Slow"], 1);
    ASSERT_TRUE(slow[0]);
    // The second caller gets the product the first one made, although it missed before that
    // product existed.
    EXPECT_EQ(slow[0], slow[1]);
    // One entry for "Slow:same" and one for "Fast:f".
    EXPECT_EQ(repository.getCacheSize(), 2u);
}

}  // namespace
