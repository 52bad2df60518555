// The wide-table client against the service emulator, which verifies every request's
// signature and content MD5: the actions end to end, the service's errors, and the injected
// faults with the number of sends each costs.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/tests/LogCapture.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_client_impl.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_exception.h"
#include "wirax-cloud/core/qbx/tests/QbxTestSupport.h"

using namespace tavlon::lorvane;

// EmulatorSuite takes this as its template argument. A pointer or reference parameter accepts a
// named array of static storage like this one, but not a bare string literal.
inline constexpr char kWideTable[] = "wide_table.py";

namespace {

const std::string kTable = "locks";
const std::string kKeyColumn = "PK_FILE_IDENTIFIER";

// VALUE is not declared here, because only the key column belongs to this schema. The options are
// time to live, then maximum versions, so a cell may keep up to 100 versions and the readers below
// have to ask for one.
std::shared_ptr<CreateTableRequest> LockTable(const std::string& name) {
    TableMeta meta(name);
    meta.AddPrimaryKeySchema(kKeyColumn, PKT_BINARY);
    return std::make_shared<CreateTableRequest>(meta, ReservedThroughput(0, 0), TableOptions(-1, 100));
}

// The id is wrapped as a Blob so that the key matches the PKT_BINARY type LockTable declares.
// Reading a key back therefore goes through AsBinary.
PrimaryKey Key(const std::string& id) {
    PrimaryKey key;
    key.AddPrimaryKeyColumn(kKeyColumn, PrimaryKeyValue(Blob(id)));
    return key;
}

// With the default IGNORE the put goes through whether or not the row exists, so it can be
// repeated without changing the outcome. Passing EXPECT_NOT_EXIST makes it conditional, which also
// changes whether the client resends it after a lost answer.
std::shared_ptr<PutRowRequest> Put(const std::string& id, const std::string& value,
                                   RowExistenceExpectation expectation = IGNORE) {
    RowPutChange change(kTable, Key(id));
    change.AddColumn("VALUE", ColumnValue(Blob(value)));
    change.SetCondition(Condition(expectation));
    return std::make_shared<PutRowRequest>(change);
}

// The limit of one version gives at most one VALUE cell per row, so ValueOf can return the first
// match it finds.
std::shared_ptr<GetRowRequest> Get(const std::string& id) {
    SingleRowQueryCriteria criteria(kTable, Key(id));
    criteria.SetMaxVersions(1);
    return std::make_shared<GetRowRequest>(criteria);
}

// No condition is set, so deleting twice ends in the same state as deleting once. The "plain
// delete" case below depends on that.
std::shared_ptr<DeleteRowRequest> Delete(const std::string& id) {
    return std::make_shared<DeleteRowRequest>(RowDeleteChange(kTable, Key(id)));
}

// The value of the row's VALUE column, "" when there is no row.
std::string ValueOf(const std::shared_ptr<GetRowResult>& result) {
    // A stored empty value would read as "" as well, so the tests write non-empty values wherever
    // they must tell a row from its absence.
    if (!result->GetRow()) {
        return "";
    }
    for (const Column& column : result->GetRow()->GetColumns()) {
        if (column.GetName() == "VALUE") {
            return column.GetValue().AsBinary().GetValue();
        }
    }
    // The marker differs from "", so a row that lacks the column cannot pass for a missing row.
    return "<no VALUE>";
}

}  // namespace

// Gives each test an emulator with empty state and two known keys, and helpers that build clients,
// inject faults and count sends. Faults and keys go in through the emulator's control paths; what
// the client really sent is read back from the emulator's journal. Tests that loop over cases call
// ResetWithKeys again for each case, so that neither rows nor journal entries carry over.
class QbxClientEmulatorTest : public wirax::testing::EmulatorSuite<kWideTable> {
protected:
    // The base set-up runs first because ResetWithKeys already talks to the emulator. A fatal
    // failure in here keeps the test body from running.
    void SetUp() override {
        EmulatorSuite::SetUp();
        ResetWithKeys();
    }

    // A fresh emulator state that knows a long-term and a temporary key.
    void ResetWithKeys() {
        // The reset comes before the keys, so that the secrets land in the state the test will
        // use. The emulator checks every signature and would refuse the client without them.
        ASSERT_TRUE(emulator().reset());
        ASSERT_EQ(emulator()
                      .request("POST", "/__control/keys",
                               R"({"test-ak": {"secret": "test-sk"}, "sts-ak": {"secret": "sts-sk",
                                         "token": "sts-token-0123456789"}})")
                      .status,
                  200);
    }

    // The scheme is plain http, which is also what makes the client warn about a token sent in
    // clear in the logging test.
    std::string Endpoint() const { return "http://127.0.0.1:" + std::to_string(emulator().port()); }

    // The pause between retries drops from the default 500 ms to 10 ms to keep the fault tests
    // quick. RetryMaxTimes is left at its default of 3, so a request that keeps failing is sent 1
    // + 3 = 4 times; the expected counts below rest on that.
    static ClientConfiguration FastRetries() {
        ClientConfiguration configuration;
        configuration.RetryIntervalInMS = 10;
        configuration.RequestTimeoutInMS = 2000;
        return configuration;
    }

    // Each call builds a separate client that the caller owns. The endpoint is put together at the
    // time of the call from the port the emulator has then.
    std::unique_ptr<QBXClient> Client(const ClientConfiguration& configuration = FastRetries(),
                                      const Credential& credential = Credential("test-ak", "test-sk")) {
        return std::make_unique<QBXClient>(Endpoint(), "inst", credential, configuration);
    }

    // A spec without "count" strikes one request, "count": 2 strikes two and -1 strikes every one.
    // The status check stops a refused spec from passing for a fault the client survived.
    void InjectFault(const std::string& spec) {
        ASSERT_EQ(emulator().request("POST", "/__control/qbx_fault", spec).status, 200) << spec;
    }

    // Counts all sends of the action since the last reset, including those of a test's own
    // preparation. Tests that prepare with the same action take the count beforehand and subtract
    // it.
    size_t Sends(const std::string& action) { return emulator().journal().withPath("/" + action).size(); }
};

TEST_F(QbxClientEmulatorTest, RunsEveryActionWithLongTermAndTemporaryKeys) {
    // The second credential has a space, a tab and a line end around its key id and secret, while
    // the emulator knows them bare. The client must trim them before it signs, or every request of
    // that round would be refused.
    for (const Credential& credential :
         {Credential("test-ak", "test-sk"), Credential(" sts-ak\t", "sts-sk\r\n", "sts-token-0123456789")}) {
        ResetWithKeys();
        auto client = Client(FastRetries(), credential);
        ASSERT_NE(client->CreateTable(LockTable(kTable)), nullptr);
        EXPECT_EQ(client->ListTable()->GetTableNames(), std::vector<std::string>{kTable});

        // The condition holds because the reset left no rows; the same put sent twice would fail.
        auto put = client->PutRow(Put("k1", "v1", EXPECT_NOT_EXIST));
        EXPECT_FALSE(put->GetRequestId().empty());
        // A UUID in text form is 32 hex digits and 4 hyphens, hence 36 characters.
        EXPECT_EQ(put->GetTraceId().size(), 36u);
        EXPECT_EQ(ValueOf(client->GetRow(Get("k1"))), "v1");

        RowUpdateChange update(kTable, Key("k1"));
        update.PutColumn("VALUE", ColumnValue(Blob("v2")));
        // The update requires the row to be there, so it also confirms that the put before it was
        // stored.
        update.SetCondition(Condition(EXPECT_EXIST));
        client->UpdateRow(std::make_shared<UpdateRowRequest>(update));
        EXPECT_EQ(ValueOf(client->GetRow(Get("k1"))), "v2");

        client->DeleteRow(Delete("k1"));
        auto gone = client->GetRow(Get("k1"));
        // Reading a missing row is a success with a null row pointer, not an exception.
        EXPECT_EQ(gone->GetRow(), nullptr);
        client->DeleteTable(std::make_shared<DeleteTableRequest>(kTable));
        EXPECT_TRUE(client->ListTable()->GetTableNames().empty());

        // Every request carried both user agents and, with a token, the token header.
        const auto journal = emulator().journal();
        // One CreateTable, two ListTable, one PutRow, three GetRow, one UpdateRow, one DeleteRow
        // and one DeleteTable make ten. A single retry would break the count, and the control
        // request that installs the keys is not in the journal.
        ASSERT_EQ(journal.size(), 10u);
        for (const auto& entry : journal) {
            EXPECT_EQ(entry.header("UserAgent"), "GHX WiraxFS");
            // This is a second header, not another spelling of the first: the names differ by the
            // hyphen, so a lookup that ignores case still keeps them apart.
            EXPECT_EQ(entry.header("user-agent"), "GHX WiraxFS");
            EXPECT_EQ(entry.header("x-qbx-ststoken").has_value(), !credential.GetSecurityToken().empty());
        }
    }
}

TEST_F(QbxClientEmulatorTest, ServiceErrorsBecomeQbxExceptionsWithTheirCodeAndAreNotRetried) {
    // This client serves all cases although the emulator's state is replaced under it in each
    // round. The bad secret case builds a client of its own.
    auto client = Client();
    client->CreateTable(LockTable(kTable));
    client->PutRow(Put("k1", "mine", EXPECT_NOT_EXIST));
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string code;
        int status;
        std::string action;
    };
    for (const Case& c :
         {Case{"existing table", [&] { client->CreateTable(LockTable(kTable)); }, "QBXObjectAlreadyExist", 409,
               "CreateTable"},
          Case{"row exists", [&] { client->PutRow(Put("k1", "theirs", EXPECT_NOT_EXIST)); }, "QBXConditionCheckFail",
               403, "PutRow"},
          Case{"bad secret", [&] { Client(FastRetries(), Credential("test-ak", "wrong"))->GetRow(Get("k1")); },
               "QBXAuthFailed", 403, "GetRow"}}) {
        // Each case starts from one table holding the row "mine", so the existing table and the
        // existing row are there to collide with.
        ResetWithKeys();
        client->CreateTable(LockTable(kTable));
        client->PutRow(Put("k1", "mine"));
        // The preparation above has already sent one CreateTable and one PutRow. For "existing
        // table" the count goes from 1 to 2, and the difference of 1 is the call under test.
        const size_t before = Sends(c.action);
        try {
            c.call();
            // Reached only when the call returns normally. Without it, a call that wrongly
            // succeeds would skip the checks in the handler unnoticed.
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const QBXException& e) {
            EXPECT_EQ(e.GetErrorCode(), c.code) << c.name;
            EXPECT_EQ(e.GetHttpStatus(), c.status) << c.name;
            EXPECT_FALSE(e.GetRequestId().empty()) << c.name;
            EXPECT_EQ(e.GetTraceId().size(), 36u) << c.name;
        }
        // One send means that the client took the service's answer as final.
        EXPECT_EQ(Sends(c.action) - before, 1u) << c.name;
    }
    EXPECT_EQ(ValueOf(client->GetRow(Get("k1"))), "mine");
}

TEST_F(QbxClientEmulatorTest, InjectedFaultsGiveTheirErrorsAfterTheRightNumberOfSends) {
    struct Case {
        const char* name;
        std::string fault;
        // "" when the call succeeds in the end; a service error as "<status> <code>|<message>".
        std::string error;
        size_t sends;
    };
    // Completes a fault spec that was left open after its kind. Joined to the first user below it
    // reads {"kind": "no_request_id", "action": "PutRow", "count": -1}.
    const std::string everyPut = R"(, "action": "PutRow", "count": -1})";
    // A fault that strikes once costs two sends, one that strikes every time costs four, and an
    // answer with a wrong or missing MD5 ends the call after one. Being dropped after applying may
    // be retried here because the put has no condition. Without a request id there is no service
    // code either, so nothing stands between "503 " and the bar.
    for (const Case& c : {
             Case{"busy once, then served", R"({"kind": "error", "code": "QBXServerBusy", "action": "PutRow"})", "", 2},
             Case{"dropped before applying", R"({"kind": "drop_before", "action": "PutRow"})", "", 2},
             Case{"dropped after applying", R"({"kind": "drop_after", "action": "PutRow"})", "", 2},
             Case{"5xx without request id, every time", R"({"kind": "no_request_id")" + everyPut,
                  "503 |HTTP/1.1 503 Service Unavailable", 4},
             Case{"truncated body, every time", R"({"kind": "truncated_body")" + everyPut,
                  "Connection closed before the whole answer arrived.", 4},
             Case{"wrong MD5", R"({"kind": "wrong_md5", "action": "PutRow"})", "Response content MD5 mismatch.", 1},
             Case{"missing MD5", R"({"kind": "missing_md5", "action": "PutRow"})",
                  "No x-qbx-contentmd5 in response header.", 1},
         }) {
        ResetWithKeys();
        auto client = Client();
        client->CreateTable(LockTable(kTable));
        // Injected after CreateTable, so that the put is the first request the fault can meet.
        InjectFault(c.fault);
        // Stays empty when PutRow returns normally, which is what the cases with an empty expected
        // error compare against.
        std::string error;
        try {
            client->PutRow(Put("k1", "v1"));
        } catch (const QBXClientException& e) {
            error = e.GetMessage();
        } catch (const QBXException& e) {
            error = std::to_string(e.GetHttpStatus()) + " " + e.GetErrorCode() + "|" + e.GetMessage();
        }
        EXPECT_EQ(error, c.error) << c.name;
        // No earlier count is subtracted, since the call under test makes the only PutRow sends
        // after the reset.
        EXPECT_EQ(Sends("PutRow"), c.sends) << c.name;
    }
}

// A write that landed but got no clean answer is sent again only when a second application
// leaves what the first did; otherwise the call fails saying its outcome is unknown.
TEST_F(QbxClientEmulatorTest, AWriteWhoseOutcomeIsUnclearIsResentOnlyWhenRepeatingIsHarmless) {
    // Stores an integer column "n" with no condition set. Writing the same value again leaves the
    // same row, so this put may be repeated.
    const auto counter = [](const std::string& id, int64_t value) {
        RowPutChange change(kTable, Key(id));
        change.AddColumn("n", ColumnValue(value));
        return std::make_shared<PutRowRequest>(change);
    };
    // Adds to what is stored, so each further application changes the row again: 10 becomes 15,
    // and a second send would make it 20.
    const auto incrementBy = [](const std::string& id, int64_t delta) {
        RowUpdateChange change(kTable, Key(id));
        change.increment("n", delta);
        return std::make_shared<UpdateRowRequest>(change);
    };
    // Once the first send has removed the row, a second would find nothing and fail its own
    // EXPECT_EXIST condition.
    const auto conditionalDelete = [](const std::string& id) {
        RowDeleteChange change(kTable, Key(id));
        change.SetCondition(Condition(EXPECT_EXIST));
        return std::make_shared<DeleteRowRequest>(change);
    };
    // Keeps a missing row, a row without "n" and a number apart as three different texts, so a
    // case can expect "absent" as plainly as "15".
    const auto counterOf = [](const std::shared_ptr<GetRowResult>& result) -> std::string {
        if (!result->GetRow()) return "absent";
        for (const Column& column : result->GetRow()->GetColumns()) {
            if (column.GetName() == "n") return std::to_string(column.GetValue().AsInteger());
        }
        return "no n";
    };
    struct Case {
        const char* name;
        const char* action;
        std::function<void(QBXClient&)> call;
        // True when the client may send the write a second time by itself. False means that it
        // must stop after one send and report the unclear outcome.
        bool resent;
        std::string stored;  // the counter of row "k" afterwards
    };
    // The row starts at 10: the put leaves 7, one increment leaves 15 and the deletes leave
    // nothing. Each call takes the client as an argument because every round below builds a new
    // one, while the request builders are captured by reference and outlive the list.
    const std::vector<Case> cases = {
        {"plain put", "PutRow", [&](QBXClient& c) { c.PutRow(counter("k", 7)); }, true, "7"},
        {"increment", "UpdateRow", [&](QBXClient& c) { c.UpdateRow(incrementBy("k", 5)); }, false, "15"},
        {"plain delete", "DeleteRow", [&](QBXClient& c) { c.DeleteRow(Delete("k")); }, true, "absent"},
        {"delete if present", "DeleteRow", [&](QBXClient& c) { c.DeleteRow(conditionalDelete("k")); }, false, "absent"},
        {"batch with an increment", "BatchWriteRow",
         [&](QBXClient& c) {
             // The batch's only row is an increment, so the batch as a whole must follow the rule
             // for a single increment: one send, and 15 stored.
             auto batch = std::make_shared<BatchWriteRowRequest>();
             RowUpdateChange change(kTable, Key("k"));
             change.increment("n", 5);
             batch->AddRowUpdateChange(change);
             c.BatchWriteRow(batch);
         },
         false, "15"},
    };
    // Both faults strike once the write has taken effect, as the stored values show. They differ
    // in how the client loses the clean answer, and the rule for resending must be the same for
    // both.
    for (const char* fault : {"error_after", "drop_after"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " / " + fault);
            ResetWithKeys();
            auto client = Client();
            client->CreateTable(LockTable(kTable));
            // Seeds the counter before the fault goes in. In the "plain put" case the seed is a
            // PutRow too and would otherwise use up the fault.
            client->PutRow(counter("k", 10));
            // For the increment under the first fault this gives {"kind": "error_after", "action":
            // "UpdateRow"}.
            InjectFault(std::string(R"({"kind": ")") + fault + R"(", "action": ")" + c.action + R"("})");
            // In the "plain put" case the seed already counts as one send, so the total of 3 has
            // to give 2.
            const size_t sendsBefore = Sends(c.action);
            std::string error;
            try {
                c.call(*client);
            } catch (const QBXException& e) {
                error = e.GetMessage();
            } catch (const QBXClientException& e) {
                error = e.GetMessage();
            }
            EXPECT_EQ(Sends(c.action) - sendsBefore, c.resent ? 2u : 1u);
            if (c.resent) {
                EXPECT_EQ(error, "");
            } else {
                // Only this phrase is fixed; the rest of the message may vary, and either
                // exception type may carry it.
                EXPECT_NE(error.find("outcome is unknown"), std::string::npos) << error;
            }
            // The read is a GetRow, an action no case puts a fault on, so it shows what the
            // service really holds.
            EXPECT_EQ(counterOf(client->GetRow(Get("k"))), c.stored);
        }
    }
}

// The same for a put that requires the row to be absent: the second send would fail the
// condition against the call's own write.
TEST_F(QbxClientEmulatorTest, APutIfAbsentWhoseAnswerIsLostIsNotReportedAsAConditionFailure) {
    for (const char* fault : {"error_after", "drop_after"}) {
        SCOPED_TRACE(fault);
        ResetWithKeys();
        auto client = Client();
        client->CreateTable(LockTable(kTable));
        // There is no preparing put in this test, so the fault meets the conditional put itself.
        InjectFault(std::string(R"({"kind": ")") + fault + R"(", "action": "PutRow"})");
        std::string error;
        try {
            client->PutRow(Put("k1", "v1", EXPECT_NOT_EXIST));
        } catch (const QBXException& e) {
            // The code goes into the text because a failed condition would show there as
            // QBXConditionCheckFail, and the search below looks for that name.
            error = e.GetErrorCode() + "|" + e.GetMessage();
        } catch (const QBXClientException& e) {
            error = e.GetMessage();
        }
        EXPECT_EQ(error.find("QBXConditionCheckFail"), std::string::npos) << error;
        EXPECT_NE(error.find("outcome is unknown"), std::string::npos) << error;
        EXPECT_EQ(Sends("PutRow"), 1u);
        // The value is stored although the call threw. This is why the error must speak of an
        // unknown outcome and not of a failed write.
        EXPECT_EQ(ValueOf(client->GetRow(Get("k1"))), "v1");
    }
}

TEST_F(QbxClientEmulatorTest, AnAnswerLaterThanTheRequestTimeoutIsAbandonedAndRetried) {
    ClientConfiguration configuration = FastRetries();
    // The answer comes 3 seconds late, far beyond this limit, so the first send has to run into
    // the timeout.
    configuration.RequestTimeoutInMS = 400;
    auto client = Client(configuration);
    client->CreateTable(LockTable(kTable));
    InjectFault(R"({"kind": "late", "action": "GetRow", "seconds": 3.0})");
    const auto start = std::chrono::steady_clock::now();
    // The row was never written, so "" is the right answer, and getting it without an exception
    // means that the second send was served normally.
    EXPECT_EQ(ValueOf(client->GetRow(Get("absent"))), "");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(400));
    // The lower bound shows that one whole timeout was waited out. The upper one lies under the 3
    // seconds of delay, so the client cannot have waited for the late answer; 400 ms and a short
    // pause leave ample room.
    EXPECT_LT(elapsed, std::chrono::milliseconds(2500));
    EXPECT_EQ(Sends("GetRow"), 2u);
}

TEST_F(QbxClientEmulatorTest, ADamagedRowIsAClientErrorWithoutRetry) {
    auto client = Client();
    client->CreateTable(LockTable(kTable));
    client->PutRow(Put("k1", "v1"));
    InjectFault(R"({"kind": "bad_row_crc", "action": "GetRow"})");
    // The row's checksum fails while the client decodes an answer it has already received, so the
    // problem surfaces as a client error and not as a service error. The send count below shows
    // that the row is not asked for again.
    EXPECT_EQ(qbxtest::ClientErrorOf([&] { client->GetRow(Get("k1")); }), "Checksum is mismatch.");
    EXPECT_EQ(Sends("GetRow"), 1u);
}

TEST_F(QbxClientEmulatorTest, RetriesSendTheSameBodyDigestAndTraceIdWithAFreshDateAndSignature) {
    auto client = Client();
    client->CreateTable(LockTable(kTable));
    // The first two sends fail and the third is served, which gives the three journal entries
    // compared below.
    InjectFault(R"({"kind": "error", "code": "QBXServerBusy", "action": "PutRow", "count": 2})");
    client->PutRow(Put("k1", "v1"));
    const auto puts = emulator().journal().withPath("/PutRow");
    ASSERT_EQ(puts.size(), 3u);
    // Digest, trace id and size are compared with the first send, as they must never change. The
    // signature is compared with the send just before: the date is part of the signed text, so a
    // fresh date gives a new signature each time.
    for (size_t i = 1; i < puts.size(); ++i) {
        EXPECT_EQ(puts[i].header("x-qbx-contentmd5"), puts[0].header("x-qbx-contentmd5"));
        EXPECT_EQ(puts[i].header("x-qbx-sdk-traceid"), puts[0].header("x-qbx-sdk-traceid"));
        EXPECT_EQ(puts[i].bodySize, puts[0].bodySize);
        EXPECT_NE(puts[i].header("x-qbx-signature"), puts[i - 1].header("x-qbx-signature"));
    }
}

TEST_F(QbxClientEmulatorTest, NeitherTokenNorSignatureIsLoggedAtAnyVerbosity) {
    // Verbosity is shared by the whole process, so the old value is kept and put back at the end
    // for the tests that follow.
    const int verbosity = wcomlog::verbosity();
    for (int level : {0, 99, 200}) {
        wcomlog::setVerbosity(level);
        ResetWithKeys();
        // The capture starts after the reset and before the client is built, so lines logged
        // during construction are searched as well.
        LogCapture log;
        auto client = Client(FastRetries(), Credential("sts-ak", "sts-sk", "sts-token-0123456789"));
        client->CreateTable(LockTable(kTable));
        client->PutRow(Put("k1", "v1"));
        const auto puts = emulator().journal().withPath("/PutRow");
        // Must hold before the first entry is read below for the signature to search for.
        ASSERT_EQ(puts.size(), 1u);
        const std::string text = log.text();
        EXPECT_EQ(text.find("sts-token"), std::string::npos) << level;
        EXPECT_EQ(text.find("sts-sk"), std::string::npos) << level;
        EXPECT_EQ(text.find(*puts[0].header("x-qbx-signature")), std::string::npos) << level;
        // The request dump appears only above verbosity 98. Requiring it at 99 and 200 proves that
        // the searches above ran over a log that does describe the request.
        EXPECT_EQ(log.contains("[DEBUG] Request Info"), level > 98) << level;
        // The token crosses the network in clear here, which the client warns about.
        EXPECT_TRUE(log.contains("security token will be sent in clear over http")) << level;
    }
    wcomlog::setVerbosity(verbosity);
}

TEST_F(QbxClientEmulatorTest, BatchWriteRetriesOnlyTheFailedRowsAndFilesResultsByKind) {
    auto client = Client();
    client->CreateTable(LockTable(kTable));
    // Written beforehand so that the delete in the batch has a row to remove.
    client->PutRow(Put("gone", "x"));
    InjectFault(R"({"kind": "row_error", "action": "BatchWriteRow", "row": 1, "code": "QBXServerBusy"})");
    auto batch = std::make_shared<BatchWriteRowRequest>();
    for (const std::string id : {"a", "b", "c"}) {
        RowPutChange change(kTable, Key(id));
        change.AddColumn("VALUE", ColumnValue(Blob("v-" + id)));
        batch->AddRowPutChange(change);
    }
    batch->AddRowDeleteChange(RowDeleteChange(kTable, Key("gone")));
    auto result = client->BatchWriteRow(batch);
    // The rows served by the first send and the one served by the retry are merged into one
    // result, so the caller sees no trace of the busy row.
    EXPECT_TRUE(result->IsAllSuccessful());
    EXPECT_EQ(result->GetPutRowResults(kTable).size(), 3u);
    EXPECT_EQ(result->GetDeleteRowResults(kTable).size(), 1u);
    const auto writes = emulator().journal().withPath("/BatchWriteRow");
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_LT(writes[1].bodySize, writes[0].bodySize);  // the retry carries the one failed row
    // The retry has a body of its own and therefore a new digest, unlike the retry of a whole
    // request, which repeats the same body.
    EXPECT_NE(writes[1].header("x-qbx-contentmd5"), writes[0].header("x-qbx-contentmd5"));
    for (const std::string id : {"a", "b", "c"}) {
        EXPECT_EQ(ValueOf(client->GetRow(Get(id))), "v-" + id);
    }
    EXPECT_EQ(ValueOf(client->GetRow(Get("gone"))), "");
}

TEST_F(QbxClientEmulatorTest, BatchReadRangeReadAndTransactions) {
    auto client = Client();
    client->CreateTable(LockTable(kTable));
    for (const std::string id : {"a", "b", "c", "d", "e"}) {
        client->PutRow(Put(id, "v-" + id));
    }
    auto batch = std::make_shared<BatchGetRowRequest>();
    MultiRowQueryCriteria criteria(kTable);
    criteria.AddPrimaryKey(Key("b"));
    // A key without a row still gets its own entry in the answer, at the position it was asked
    // for: entry 0 is "b" and entry 1 has a null row.
    criteria.AddPrimaryKey(Key("absent"));
    criteria.SetMaxVersions(1);
    batch->AddMultiRowQueryCriteria(criteria);
    auto read = client->BatchGetRow(batch);
    const auto& rows = read->GetRowResults(kTable);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].IsSuccessful());
    ASSERT_NE(rows[0].GetRow(), nullptr);
    EXPECT_EQ(rows[1].GetRow(), nullptr);

    // Makes the emulator end a page after two rows, so that five rows cannot come back in one
    // answer.
    ASSERT_TRUE(emulator().configure(R"({"range_page": 2})"));
    RangeRowQueryCriteria range(kTable);
    range.SetDirection(RangeRowQueryCriteria::FORWARD);
    range.SetMaxVersions(1);
    PrimaryKey first;
    // The two infinite key values enclose every real key, so the range covers the whole table.
    first.AddPrimaryKeyColumn(kKeyColumn, PrimaryKeyValue(InfMin()));
    PrimaryKey last;
    last.AddPrimaryKeyColumn(kKeyColumn, PrimaryKeyValue(InfMax()));
    range.SetInclusiveStartPrimaryKey(first);
    range.SetExclusiveEndPrimaryKey(last);
    auto page = client->GetRange(std::make_shared<GetRangeRequest>(range));
    EXPECT_EQ(page->GetRows().size(), 2u);
    ASSERT_TRUE(page->HasNextStartPrimaryKey());
    // The start is inclusive: of the rows a to e the first page holds a and b, and the next one
    // begins at c itself.
    EXPECT_EQ(page->GetNextStartPrimaryKey().GetPrimaryKeyColumns()[0].GetValue().AsBinary().GetValue(), "c");

    auto start = std::make_shared<StartLocalTransactionRequest>();
    start->SetTableName(kTable);
    start->SetPrimaryKey(Key("a"));
    auto started = client->StartLocalTransaction(start);
    ASSERT_FALSE(started->GetTransactionId().empty());
    auto commit = std::make_shared<CommitTransactionRequest>();
    commit->SetTransactionId(started->GetTransactionId());
    client->CommitTransaction(commit);
    // Once committed, the transaction is gone.
    auto abort = std::make_shared<AbortTransactionRequest>();
    abort->SetTransactionId(started->GetTransactionId());
    EXPECT_THROW(client->AbortTransaction(abort), QBXException);
}

TEST_F(QbxClientEmulatorTest, TableDescriptionUpdatesIndexesSplitsAndModel) {
    auto client = Client();
    TableMeta meta(kTable);
    meta.AddPrimaryKeySchema(kKeyColumn, PKT_BINARY);
    // VALUE is declared in this schema, unlike in LockTable, because the index created below uses
    // it as its key column.
    meta.AddDefinedColumnSchema("VALUE", DCT_BLOB);
    client->CreateTable(std::make_shared<CreateTableRequest>(meta, ReservedThroughput(0, 0), TableOptions(-1, 100)));

    auto update = std::make_shared<UpdateTableRequest>(kTable);
    // Both values differ from those given at creation, -1 and 100, so the description can only
    // show them if the update took effect.
    update->SetTableOptionsForUpdate(TableOptions(86400, 3));
    client->UpdateTable(update);

    auto index = std::make_shared<CreateIndexRequest>();
    index->SetMainTableName(kTable);
    IndexMeta indexMeta;
    indexMeta.SetIndexName("by_value");
    indexMeta.AddPrimaryKeyColumn("VALUE");
    index->SetIndexMeta(indexMeta);
    client->Impl().CreateIndex(index);

    auto described = client->DescribeTable(std::make_shared<DescribeTableRequest>(kTable));
    EXPECT_EQ(described->GetTableMeta().GetTableName(), kTable);
    ASSERT_EQ(described->GetTableMeta().GetPrimaryKeySchemas().size(), 1u);
    EXPECT_EQ(described->GetTableMeta().GetPrimaryKeySchemas()[0].GetType(), PKT_BINARY);
    EXPECT_EQ(described->GetTableOptions().GetTimeToLive(), 86400);
    EXPECT_EQ(described->GetTableOptions().GetMaxVersions(), 3);
    ASSERT_EQ(described->GetIndexMetas().size(), 1u);
    EXPECT_EQ(described->GetIndexMetas()[0].GetIndexName(), "by_value");

    client->Impl().DropIndex(std::make_shared<DropIndexRequest>(kTable, "by_value"));
    // The table is described anew, as the earlier result still holds the dropped index.
    EXPECT_TRUE(client->DescribeTable(std::make_shared<DescribeTableRequest>(kTable))->GetIndexMetas().empty());

    EXPECT_EQ(client->Impl().DescribeTableSecret(std::make_shared<DescribeTableSecretRequest>(kTable))->GetModelType(),
              LORVANE);

    // The emulator answers without split locations; n split points need n + 1 of them.
    auto splits = std::make_shared<ComputeSplitsBySizeRequest>();
    splits->SetTableName(kTable);
    splits->SetSplitSize(1);
    // Even zero split points need one location and the answer has none, so the client refuses it.
    EXPECT_EQ(qbxtest::ClientErrorOf([&] { client->ComputeSplitsBySize(splits); }), "Locations length is incorrect.");
    // The action sent is named differently from the client method, so the count has to use the
    // service's name for it. One send shows that the refused answer is not retried.
    EXPECT_EQ(Sends("ComputeSplitPointsBySize"), 1u);
}
