// The lock-table adapter and the rename locks kept in it, against the wide-table emulator,
// which verifies every request's signature and evaluates row and column conditions.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "testing/cpp/UrlCredentialRecords.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/meta/WdcQbxClient.h"
#include "wirax-cloud/core/meta/WdcQbxGuardLockImpl.h"
#include "wirax-cloud/core/meta/call/WdcCopyPathCall.h"
#include "wirax-cloud/tests/WdcCallTestSupport.h"
#include "wirax-store/core/WdoAtomicRenameInfo.h"
#include "wirax-store/core/WdoBuiltinKinds.h"
#include "wirax-store/core/WdoQbxOptions.h"
#include "wirax-store/core/auth/WdoAuthCredentials.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"
#include "wirax-store/core/auth/WdoAuthStsCredentialsProviderOptions.h"
#include "wirax-store/core/auth/WdoTavlonMetaClient.h"

inline constexpr char kWideTable[] = "wide_table.py";

namespace {

std::shared_ptr<std::string> S(const std::string& text) { return std::make_shared<std::string>(text); }

}  // namespace

class WdcQbxGuardLockTest : public wirax::testing::EmulatorSuite<kWideTable> {
protected:
    void SetUp() override {
        EmulatorSuite::SetUp();
        WdoBuiltinKinds::registerAll();
        ASSERT_EQ(emulator().request("POST", "/__control/keys", R"({"lock-ak": {"secret": "lock-sk"}})").status, 200);
    }

    std::shared_ptr<WdoQbxOptions> Options(const std::string& table = "rename-locks.v1") {
        auto credentials = std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(S("lock-ak"), S("lock-sk"));
        auto options = std::make_shared<WdoQbxOptions>(S("http://127.0.0.1:" + std::to_string(emulator().port())),
                                                       S(table), credentials);
        options->setInstance(S("inst"));
        return options;
    }

    std::shared_ptr<WdoAtomicRenameInfo> Info(int64_t timeout = 100000) {
        return std::make_shared<WdoAtomicRenameInfo>(WdoAtomicRenameType::kQbx, Options(), timeout);
    }

    // A temporary-key source that calls `onFetch` with each fetch's force flag and hands out
    // the lock's keys. Sources stay registered until exit and the first registration under a
    // name wins, so each gets a name no earlier run in the process used, and owns what it
    // reaches.
    static std::string keySource(const std::string& base, std::function<void(bool)> onFetch) {
        static std::atomic<int> serial{0};
        const std::string name = base + "-" + std::to_string(++serial);
        WdoTavlonMetaClient::registerPlugin(
            name, [onFetch = std::move(onFetch)](std::shared_ptr<WdoHandleCtx>,
                                                 std::shared_ptr<WdoAuthStsCredentialsProviderOptions>,
                                                 std::shared_ptr<WdoAuthCredentials>, bool force) {
                onFetch(force);
                return std::make_shared<WdoAuthCredentials>(S("lock-ak"), S("lock-sk"), S(""), 0);
            });
        return name;
    }

    void InjectFault(const std::string& spec) {
        ASSERT_EQ(emulator().request("POST", "/__control/qbx_fault", spec).status, 200) << spec;
    }

    size_t Sends(const std::string& action) { return emulator().journal().withPath("/" + action).size(); }

    // The VALUE of the lock row of key, "" when there is none.
    std::string Stored(const std::string& key) {
        WdcQbxClient client(Options(), S("rename-locks.v1"));
        EXPECT_TRUE(client.init());
        auto value = S("");
        EXPECT_EQ(client.get(S(key), value), 0);
        return value ? *value : "";
    }
};

// Every client configured with one name locks in one table: "-" and "." become "_", and
// nothing else changes.
TEST_F(WdcQbxGuardLockTest, TableNamesAreRewrittenTheOneWayEveryClientRewritesThem) {
    for (const auto& [configured, served] : std::vector<std::pair<std::string, std::string>>{
             {"locks_1", "locks_1"}, {"a-b.c", "a_b_c"}, {"a.b", "a_b"}, {"rename-locks.v1", "rename_locks_v1"}}) {
        EXPECT_EQ(WdcQbxClient::serviceTableName(configured), served) << configured;
    }
    WdcQbxClient client(Options(), S("a-b.c"));
    ASSERT_TRUE(client.init());
    EXPECT_EQ(client.getTableName(), "a_b_c");
    EXPECT_NE(emulator().request("GET", "/__control/state", "").body.find("\"a_b_c\""), std::string::npos);
}

TEST_F(WdcQbxGuardLockTest, AdapterRowOperationsAndTheirCodes) {
    WdcQbxClient client(Options(), S("rename-locks.v1"));
    ASSERT_TRUE(client.init());
    ASSERT_TRUE(client.init()) << "an existing table is accepted";
    const auto key = S("/dir/a");
    EXPECT_EQ(client.forbidOverwritePut(key, S(std::string("v\0one", 5))), 0);
    const size_t putsBefore = Sends("PutRow");
    EXPECT_EQ(client.forbidOverwritePut(key, S("v2")), 4302);
    EXPECT_EQ(Sends("PutRow"), putsBefore + 1) << "a refused condition is not retried";
    auto value = std::shared_ptr<std::string>();
    EXPECT_EQ(client.get(key, value), 0);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, std::string("v\0one", 5));
    EXPECT_EQ(client.removeIfValue(key, S("other")), 4302) << "another value is not removed";
    EXPECT_EQ(client.removeIfValue(key, S(std::string("v\0one", 5))), 0);
    EXPECT_EQ(client.get(key, value), 0);
    EXPECT_FALSE(value) << "an absent row empties the value";
    EXPECT_EQ(client.removeIfValue(key, S("v2")), 4302) << "an absent row is not removed";
}

TEST_F(WdcQbxGuardLockTest, ARetriedConditionalPutThatFindsItsOwnRowSucceeds) {
    WdcQbxClient client(Options(), S("rename-locks.v1"));
    ASSERT_TRUE(client.init());
    InjectFault(R"({"kind": "drop_after", "action": "PutRow"})");
    EXPECT_EQ(client.forbidOverwritePut(S("k"), S("mine")), 0);
    EXPECT_EQ(Sends("PutRow"), 2u);
    // Someone else's row stays a refusal after a lost answer.
    EXPECT_EQ(client.put(S("k2"), S("theirs")), 0);
    InjectFault(R"({"kind": "drop_before", "action": "PutRow"})");
    EXPECT_EQ(client.forbidOverwritePut(S("k2"), S("mine")), 4302);
}

// The refused condition of a resend is answered 403, as final refusals are; it is what the
// resend expects, not the attempt's outcome. When the read that follows it is lost, the
// operation goes on and ends with the row it wrote (or removed) found.
TEST_F(WdcQbxGuardLockTest, ALostReadAfterTheResendsRefusedConditionIsTriedAgain) {
    WdcQbxClient client(Options(), S("rename-locks.v1"));
    ASSERT_TRUE(client.init());
    InjectFault(R"({"kind": "drop_after", "action": "PutRow"})");
    InjectFault(R"({"kind": "drop_before", "action": "GetRow"})");
    EXPECT_EQ(client.forbidOverwritePut(S("k"), S("mine")), 0);
    EXPECT_EQ(Sends("PutRow"), 3u);
    EXPECT_EQ(Stored("k"), "mine");

    InjectFault(R"({"kind": "drop_after", "action": "DeleteRow"})");
    InjectFault(R"({"kind": "drop_before", "action": "GetRow"})");
    EXPECT_EQ(client.removeIfValue(S("k"), S("mine")), 0);
    EXPECT_EQ(Stored("k"), "");
}

// A conditional write whose first answer was lost may have landed, so any refusal of its
// resend is read back, not only a refused condition whose code could be read: the refused
// condition without its digest header, and a bare 403 or 400 (a balancer's). The row found
// is the write's own, and the operation succeeds instead of failing with that row left.
TEST_F(WdcQbxGuardLockTest, ARefusedResendAfterALostAnswerReadsItsOwnRowBack) {
    const char* resendAnswers[] = {
        R"("omit_headers": ["x-qbx-contentmd5"])",
        R"("status": 403, "body": "forbidden")",
        R"("status": 400, "body": "bad request")",
    };
    for (const char* answer : resendAnswers) {
        SCOPED_TRACE(answer);
        ASSERT_TRUE(emulator().reset());
        ASSERT_EQ(emulator().request("POST", "/__control/keys", R"({"lock-ak": {"secret": "lock-sk"}})").status, 200);
        WdcQbxClient client(Options(), S("rename-locks.v1"));
        ASSERT_TRUE(client.init());
        for (const char* action : {"PutRow", "DeleteRow"}) {
            const std::string path = std::string(R"("method": "POST", "path": "/)") + action + R"(", )";
            ASSERT_TRUE(emulator().addFault("{" + path + R"("drop_answer": true})"));
            ASSERT_TRUE(emulator().addFault("{" + path + answer + "}"));
        }
        EXPECT_EQ(client.forbidOverwritePut(S("k"), S("mine")), 0);
        EXPECT_EQ(Sends("PutRow"), 2u);
        EXPECT_EQ(Stored("k"), "mine");
        EXPECT_EQ(client.removeIfValue(S("k"), S("mine")), 0);
        EXPECT_EQ(Sends("DeleteRow"), 2u);
        EXPECT_EQ(Stored("k"), "");
    }
}

// A release whose first answer was lost finds its row gone on the resend: the row it meant to
// remove is removed, and that is a success.
TEST_F(WdcQbxGuardLockTest, AReleaseWhoseAnswerWasLostSucceeds) {
    for (const char* fault : {"drop_after", "error_after"}) {
        SCOPED_TRACE(fault);
        WdcQbxGuardLockImpl locks(Info());
        const auto key = S(std::string("/dst/") + fault);
        ASSERT_TRUE(locks.lock(S("rename"), key, S("holderA"))->ok());
        InjectFault(std::string(R"({"kind": ")") + fault + R"(", "action": "DeleteRow"})");
        EXPECT_TRUE(locks.unlock(S("rename"), key, S("holderA"))->ok());
        EXPECT_EQ(Stored(*key), "");
    }
}

TEST_F(WdcQbxGuardLockTest, FailuresBecomeCodesWithinTheDeadline) {
    // Every GetRow fails: the loop ends by its deadline, without a pause after the last try.
    WdcQbxClient client(Options(), S("rename-locks.v1"), 3000);
    ASSERT_TRUE(client.init());
    InjectFault(R"({"kind": "error", "code": "QBXServerBusy", "action": "GetRow", "count": -1})");
    const auto start = std::chrono::steady_clock::now();
    auto value = S("");
    EXPECT_EQ(client.get(S("k"), value), 4301);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3500));
    EXPECT_GE(Sends("GetRow"), 1u);
    EXPECT_LE(Sends("GetRow"), 10u);

    // A client that cannot be built (bad port) is a false init, not an exception.
    auto broken = Options();
    broken->setEndpoint(S("http://127.0.0.1:notaport"));
    WdcQbxClient unbuildable(broken, S("t"));
    EXPECT_FALSE(unbuildable.init());
    WdcQbxClient noDeadline(Options(), S("t"), 0);
    EXPECT_FALSE(noDeadline.init());
}

// A refusal of the request's own form (400, 405, 411, 413, 414, 431) or a 403 meets the same
// request however often it goes: the operation sends it once and fails. The service's
// throttling (a 403 with QBXNotEnoughCapacityUnit, or QBXQuotaExhausted "Too frequent table
// operations.") and its own trouble (503) pass with time, and are tried again.
TEST_F(WdcQbxGuardLockTest, ARefusalNoResendChangesIsSentOnce) {
    const struct {
        int status;
        const char* code;
        const char* message;
        bool resent;
    } cases[] = {
        {400, "QBXParameterInvalid", "bad", false},
        {403, "QBXAuthFailed", "denied", false},
        {405, "QBXParameterInvalid", "bad", false},
        {411, "QBXParameterInvalid", "bad", false},
        {413, "QBXParameterInvalid", "too large", false},
        {414, "QBXParameterInvalid", "too long", false},
        {431, "QBXParameterInvalid", "too large", false},
        // Only a 403 is throttling: a refusal of the form with a busy code is still final.
        {400, "QBXServerBusy", "busy", false},
        {413, "QBXQuotaExhausted", "Too frequent table operations.", false},
        {403, "QBXNotEnoughCapacityUnit", "busy", true},
        {403, "QBXQuotaExhausted", "Too frequent table operations.", true},
        {503, "QBXServerUnavailable", "later", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.code);
        ASSERT_EQ(emulator().request("POST", "/__control/reset").status, 200);
        ASSERT_EQ(emulator().request("POST", "/__control/keys", R"({"lock-ak": {"secret": "lock-sk"}})").status, 200);
        WdcQbxClient client(Options(), S("rename-locks.v1"), 3000);
        ASSERT_TRUE(client.init());
        InjectFault(std::string(R"({"kind": "error", "action": "GetRow", "count": -1, "status": )") +
                    std::to_string(c.status) + R"(, "code": ")" + c.code + R"(", "message": ")" + c.message + R"("})");
        auto value = S("");
        EXPECT_EQ(client.get(S("k"), value), WdcQbxClient::kFailed);
        if (c.resent) {
            EXPECT_GE(Sends("GetRow"), 2u);
        } else {
            EXPECT_EQ(Sends("GetRow"), 1u);
        }
    }
}

// With temporary keys a 403 may mean that they ran out: the operation goes once more after
// the keys are fetched afresh, and a 403 to that ends it.
TEST_F(WdcQbxGuardLockTest, A403WithTemporaryKeysIsTriedOnceMoreAfterTheRefresh) {
    auto forcedFetches = std::make_shared<std::atomic<int>>(0);
    const std::string source = keySource("qbx-forbidden", [forcedFetches](bool force) {
        if (force) ++*forcedFetches;
    });
    auto options = Options();
    options->setCredentialsProviderOptions(
        std::make_shared<WdoAuthStsCredentialsProviderOptions>(S("provider://" + source), S("JSON")));
    // A deadline with room for more than two attempts.
    WdcQbxClient client(options, S("rename-locks.v1"), 20000);
    ASSERT_TRUE(client.init());
    const int forcedAtStart = forcedFetches->load();
    InjectFault(R"({"kind": "error", "action": "GetRow", "count": -1, "status": 403, "code": "QBXAuthFailed"})");
    auto value = S("");
    EXPECT_EQ(client.get(S("k"), value), WdcQbxClient::kFailed);
    EXPECT_EQ(Sends("GetRow"), 2u);
    EXPECT_EQ(forcedFetches->load(), forcedAtStart + 1) << "the one resend goes with keys fetched afresh";
}

// Temporary keys from a URL source, which stamps each record with the time it was fetched.
// An attempt fails first (a 503, a lost answer: nothing new keys could cure); then the service
// replaces the keys, and the held ones are refused with a 403. The lock's release fetches the
// new keys once, on that 403, and removes its row; the failure before it fetched none.
TEST_F(WdcQbxGuardLockTest, KeysReplacedAfterAFailedAttemptAreFetchedOnceOnTheirRefusal) {
    wirax::testing::EmulatorProcess source("url_credentials.py");
    ASSERT_EQ(source.start(), "");
    const auto known = [&](const std::string& n, const std::string& token) {
        ASSERT_EQ(
            emulator()
                .request("POST", "/__control/keys",
                         R"({"url-ak-)" + n + R"(": {"secret": "url-sk-)" + n + R"(", "token": ")" + token + R"("}})")
                .status,
            200);
    };
    for (const char* failure : {R"({"kind": "error", "action": "PutRow", "status": 503})",
                                R"({"kind": "drop_before", "action": "PutRow"})"}) {
        SCOPED_TRACE(failure);
        static std::atomic<int> serial{0};
        const std::string n = std::to_string(++serial);
        const std::string next = n + "-new";
        ASSERT_TRUE(source.configure(wirax::testing::fixedUrlRecord(n)));
        known(n, "url-t-" + n);
        auto options = Options();
        // A URL of the case's own, so that each case gets a provider of its own.
        options->setCredentialsProviderOptions(std::make_shared<WdoAuthStsCredentialsProviderOptions>(
            S("http://" + source.endpoint() + "/creds?case=" + n), S("JSON")));
        WdcQbxGuardLockImpl locks(std::make_shared<WdoAtomicRenameInfo>(WdoAtomicRenameType::kQbx, options, 100000));
        const auto key = S("/dst/replaced-" + n);
        InjectFault(failure);
        ASSERT_TRUE(locks.lock(S("rename"), key, S("holderA"))->ok());
        ASSERT_NE(Stored(*key), "");

        // The service replaces the keys: the held token is refused, the source hands out new ones.
        known(n, "url-t-" + n + "-revoked");
        known(next, "url-t-" + next);
        ASSERT_TRUE(source.configure(wirax::testing::fixedUrlRecord(next)));
        const uint64_t mark = source.journal().mark();
        const auto released = locks.unlock(S("rename"), key, S("holderA"));
        EXPECT_TRUE(released->ok()) << released->toString();
        EXPECT_EQ(Stored(*key), "");
        EXPECT_EQ(source.journal().after(mark).countPathContaining("/creds"), 1u);
    }
}

// Fetching fresh temporary keys before a resend takes time of its own (a credential source
// waits between its own tries): the room left for another attempt counts it, and an attempt
// that could no longer end within the deadline is not sent.
TEST_F(WdcQbxGuardLockTest, AKeyFetchBeforeAResendCountsAgainstTheDeadline) {
    const std::string source = keySource("qbx-slow-keys", [](bool force) {
        // Longer than the room a 4000 ms deadline leaves next to the bound of one more attempt.
        if (force) std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    });
    auto options = Options();
    options->setCredentialsProviderOptions(
        std::make_shared<WdoAuthStsCredentialsProviderOptions>(S("provider://" + source), S("JSON")));
    WdcQbxClient client(options, S("rename-locks.v1"), 4000);
    ASSERT_TRUE(client.init());
    // Refused keys are what fetches fresh ones before the resend.
    InjectFault(R"({"kind": "error", "action": "GetRow", "count": -1, "status": 403, "code": "QBXAuthFailed"})");
    auto value = S("");
    EXPECT_EQ(client.get(S("k"), value), WdcQbxClient::kFailed);
    EXPECT_EQ(Sends("GetRow"), 1u);
}

TEST_F(WdcQbxGuardLockTest, SettingsThatCannotHoldALockAreRefused) {
    auto emptyTable = Info();
    emptyTable->getQbxOptions()->setTableName(S(""));
    auto noInstance = Info();
    noInstance->getQbxOptions()->setInstance(S(""));
    struct Case {
        const char* name;
        std::shared_ptr<WdoAtomicRenameInfo> info;
        bool held;
    };
    for (const Case& c : std::vector<Case>{
             {"no settings", nullptr, false},
             {"zero timeout", Info(0), false},
             {"negative timeout", Info(-5), false},
             {"empty table name", emptyTable, false},
             {"empty instance", noInstance, false},
             {"no service", std::make_shared<WdoAtomicRenameInfo>(), true},
             {"unknown type",
              std::make_shared<WdoAtomicRenameInfo>(static_cast<WdoAtomicRenameType>(2), nullptr, 100000), false},
         }) {
        WdcQbxGuardLockImpl locks(c.info);
        auto status = locks.lock(S("rename"), S("/p"), S("h1"));
        ASSERT_TRUE(status) << c.name;
        EXPECT_EQ(status->ok(), c.held) << c.name;
    }
    EXPECT_EQ(Sends("PutRow"), 0u);
}

TEST_F(WdcQbxGuardLockTest, StaleRowsAreClearedAndReleasesRemoveOnlyTheirOwnRow) {
    WdcQbxGuardLockImpl locks(Info(300));
    const auto key = S("/dst/file");
    ASSERT_TRUE(locks.lock(S("rename"), key, S("holderA"))->ok());
    const std::string rowA = Stored(*key);
    EXPECT_EQ(rowA.size(), 13 + 1 + 7u) << rowA;
    ASSERT_TRUE(WdcQbxGuardLockImpl::takenAt(rowA).has_value());
    EXPECT_EQ(locks.lock(S("rename"), key, S("holderB"))->getCode(), static_cast<WfsCode>(4302)) << "live row";
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_FALSE(locks.lock(S("rename"), key, S("holderB"))->ok()) << "clearing a stale row does not take it";
    EXPECT_EQ(Stored(*key), "");
    ASSERT_TRUE(locks.lock(S("rename"), key, S("holderB"))->ok());
    const std::string rowB = Stored(*key);
    EXPECT_FALSE(locks.unlock(S("rename"), key, S("holderA"))->ok()) << "A's lock was taken over";
    EXPECT_EQ(Stored(*key), rowB) << "A's release left B's row";
    EXPECT_TRUE(locks.unlock(S("rename"), key, S("holderB"))->ok());
    EXPECT_EQ(Stored(*key), "");
}

TEST_F(WdcQbxGuardLockTest, RacingLockersNeverHoldTogetherUnderDroppedAnswers) {
    for (const char* fault : {R"({"kind": "drop_after", "action": "PutRow", "count": 3})",
                              R"({"kind": "drop_before", "action": "PutRow", "count": 3})",
                              R"({"kind": "drop_after", "action": "DeleteRow", "count": 2})",
                              R"({"kind": "drop_before", "action": "GetRow", "count": 2})"}) {
        InjectFault(fault);
    }
    constexpr int kLockers = 4;
    constexpr int kRounds = 3;
    const auto key = S("/race/target");
    std::atomic<int> holding{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> foreignReleases{0};
    std::atomic<int> acquisitions{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kLockers; ++t) {
        threads.emplace_back([&, t] {
            WdcQbxGuardLockImpl locks(Info());
            for (int round = 0; round < kRounds; ++round) {
                const auto holder = S("h" + std::to_string(t) + "r" + std::to_string(round));
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (!locks.lock(S("rename"), key, holder)->ok()) {
                    if (std::chrono::steady_clock::now() > deadline) return;
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                if (holding.fetch_add(1) != 0) overlaps.fetch_add(1);
                acquisitions.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                holding.fetch_sub(1);
                // The row is still this holder's when it gives the lock back.
                const std::string row = Stored(*key);
                if (row.substr(row.find('-') + 1) != *holder) foreignReleases.fetch_add(1);
                locks.unlock(S("rename"), key, holder);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(foreignReleases.load(), 0);
    EXPECT_EQ(acquisitions.load(), kLockers * kRounds);
    EXPECT_EQ(Stored(*key), "") << "every holder removed its own row";
}

// An atomic rename with wide-table settings takes the row of its final destination before
// it copies: while another holder has that row the rename fails with the row's refusal and
// writes nothing; once the row is free it renames and removes its own row afterwards.
TEST_F(WdcQbxGuardLockTest, AtomicRenameHoldsTheRowOfItsFinalDestination) {
    WdcBuiltinKinds::registerAll();
    wirax::testing::EmulatorProcess objects("object_store.py");
    ASSERT_EQ(objects.start(), "");
    auto options = wirax::testing::callOptions(objects.endpoint(), wirax::testing::kCallSigners[0]);
    for (const char* key : {"a/f", "d/"}) {
        ASSERT_EQ(wirax::testing::rawPut(options, key, std::string(key).ends_with('/') ? "" : "abc", {})->code, 0);
    }
    auto rename = [&] {
        WdcCopyPathCall call(options);
        call.setBucket(S("test-bucket"));
        call.setSrcPath(S("a/f"));
        call.setDstPath(S("d"));
        call.setAtomic(true);
        call.setAtomicRenameInfo(Info());
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        call.execute(ctx);
        return ctx;
    };
    WdcQbxGuardLockImpl other(Info());
    ASSERT_TRUE(other.lock(S("KVY_RENAME"), S("d/f"), S("someone-else"))->ok());
    auto refused = rename();
    EXPECT_EQ(refused->getStatus()->code, 4302) << refused->getStatus()->toString();
    EXPECT_EQ(*refused->getErrMsg(), "failed write d/f row to table rename-locks.v1 d/f");
    EXPECT_EQ(objects.journal().withMethod("PUT").size(), 2u) << "only the seeding wrote";

    ASSERT_TRUE(other.unlock(S("KVY_RENAME"), S("d/f"), S("someone-else"))->ok());
    auto renamed = rename();
    ASSERT_TRUE(renamed->isOk()) << renamed->getStatus()->toString();
    EXPECT_EQ(Stored("d/f"), "") << "the rename gave its row back";
    EXPECT_EQ(objects.journal().withMethod("PUT").withHeader("x-kvy-copy-source").size(), 1u);
}
