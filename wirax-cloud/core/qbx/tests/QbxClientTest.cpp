// The wide-table client's construction checks, its configuration text, the string it signs,
// and the settings each client keeps for itself (connection wait, slow-request threshold),
// against canned answers where an exchange is needed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-base/core/WcomShownText.h"
#include "wirax-base/tests/LogCapture.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_client_impl.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_exception.h"
#include "wirax-cloud/core/qbx/proto/lor_vane.pb.h"
#include "wirax-cloud/core/qbx/tests/QbxCannedServer.h"
#include "wirax-cloud/core/qbx/tests/QbxTestSupport.h"

using namespace tavlon::lorvane;

namespace {

// An empty ListTable answer as the service gives it: request id and the MD5 of the body.
const std::string kEmptyListAnswer =
    "HTTP/1.1 200 OK\r\nx-qbx-requestid: r1\r\nx-qbx-contentmd5: 1B2M2Y8AsgTpgAmY7PhCfg==\r\n"
    "Content-Length: 0\r\n\r\n";

}  // namespace

TEST(QbxClientTest, DefaultConfigurationText) {
    // The comparison is exact: every entry ends in a line break, the last included, flags print as
    // 1, and the unset address leaves a space after its colon. RetryStrategy does not appear in
    // the text.
    EXPECT_EQ(ClientConfiguration().ToString(),
              "MaxConnections: 5000\nConnectTimeoutInMS: 2000\nRequestTimeoutInMS: 10000\n"
              "ClientTracerThresholdInMS: 100\nEnableCheckResponseMD5: 1\nEnableKeepAlive: 1\nRetryMaxTimes: 3\n"
              "RetryIntervalInMS: 500\nQuarnelAddress: \nQuarnelKeepAliveRequests: 100\n");
}

TEST(QbxClientTest, ConstructionRefusesBadInputWithTheFirstFailingCheck) {
    struct Case {
        std::string endpoint;
        std::string instance;
        Credential credential;
        int retryMaxTimes;
        int retryInterval;
        int maxConnections;
        std::string message;
    };
    const Credential good("ak", "sk");
    // Values with more than one flaw fix the order of the checks: with retries and interval both
    // at -1, the retry count is reported. The last case shows that 0 is allowed for both while 0
    // connections are not. A key id of blanks alone is trimmed to nothing and refused. A line
    // break inside a credential is refused because it would start a header line of its own, and
    // the instance name is refused even with a line break at its end.
    for (const Case& c : {
             Case{"ftp://h", "i", good, 3, 500, 10, "Invalid QbxEndpoint."},
             Case{"http://h:80x", "i", good, 3, 500, 10, "Invalid QbxEndpoint."},
             Case{"http://h:0", "i", good, 3, 500, 10, "Invalid QbxEndpoint."},
             Case{"http://h/path", "i", good, 3, 500, 10, "Invalid QbxEndpoint."},
             Case{"http://h", "i", Credential(" \t\r\n", "sk"), 3, 500, 10, "Invalid AccessKeyId."},
             Case{"http://h", "i", Credential("a\nk", "sk"), 3, 500, 10, "Invalid AccessKeyId."},
             Case{"http://h", "i", Credential("ak", "s\rk"), 3, 500, 10, "Invalid AccessKeySecret."},
             Case{"http://h", "i", Credential("ak", "sk", "t\r\nX-Evil: 1"), 3, 500, 10, "Invalid STS Token."},
             Case{"http://h", "", good, 3, 500, 10, "Invalid InstanceName."},
             Case{"http://h", "inst\r\nX-Evil: 1", good, 3, 500, 10, "Invalid InstanceName."},
             Case{"http://h", "inst\n", good, 3, 500, 10, "Invalid InstanceName."},
             Case{"http://h", "i", good, -1, -1, 10, "RetryMaxTimes cannot be less than 0."},
             Case{"http://h", "i", good, 0, -1, 10, "RetryInternvalInMS cannot be less than 0."},
             Case{"http://h", "i", good, 0, 0, 0, "MaxConnections should be larger than 0."},
         }) {
        ClientConfiguration configuration;
        configuration.RetryMaxTimes = c.retryMaxTimes;
        configuration.RetryIntervalInMS = c.retryInterval;
        configuration.MaxConnections = c.maxConnections;
        // The client is a temporary inside the call, so only its constructor is tested. No request
        // is sent, and the hosts need not exist.
        EXPECT_EQ(qbxtest::ClientErrorOf([&] { QBXClient(c.endpoint, c.instance, c.credential, configuration); }),
                  c.message)
            << c.endpoint << " " << c.instance;
    }
}

TEST(QbxClientTest, EndpointIsStoredInItsFullFormAndTheCallerStrategyIsKept) {
    struct Case {
        std::string given;
        std::string stored;
    };
    // The missing parts are filled in: https gets port 443, a bare host gets http and port 80, and
    // a lone trailing slash is dropped. A real path is refused, as the test above shows.
    for (const Case& c : {Case{"https://h", "https://h:443"}, Case{"h", "http://h:80"},
                          Case{"http://h.example:8080/", "http://h.example:8080"}}) {
        QBXClientImpl client(c.given, "i", Credential("ak", "sk"), ClientConfiguration());
        EXPECT_EQ(client.GetEndpoint(), c.stored);
    }
    ClientConfiguration configuration;
    configuration.RetryStrategy = std::make_shared<VelbustRetryStrategy>(7, 1);
    QBXClientImpl own("h", "i", Credential("ak", "sk"), configuration);
    // Compares the pointers, so the client must hold the very object the caller gave and not a
    // strategy it built from its retry settings.
    EXPECT_EQ(own.GetConfiguration().RetryStrategy, configuration.RetryStrategy);
}

TEST(QbxClientTest, ConstructionLeavesTheProcessRandomGeneratorAlone) {
    // The same seed gives the same sequence. The number drawn here must come again after the
    // second seeding, and a constructor that seeded or drew from the shared generator would shift
    // it.
    std::srand(12345);
    const int expected = std::rand();
    std::srand(12345);
    // This constructor takes the instance name last, after key id and secret, unlike the one that
    // takes a Credential.
    QBXClient client("http://h", "ak", "sk", "i");
    EXPECT_EQ(std::rand(), expected);
}

TEST(QbxClientTest, StringToSignOfAPutRowListsTheQbxHeadersInNameOrder) {
    // The last two headers must stay out of the signed text: UserAgent lacks the x-qbx- prefix,
    // and a signature left from the previous attempt must not be signed over when a retry signs
    // again.
    const std::map<std::string, std::string> headers = {
        {"x-qbx-contentmd5", "md5"},        {"x-qbx-date", "2024-05-01T12:34:56.000123Z"},
        {"x-qbx-apiversion", "2015-12-31"}, {"x-qbx-accesskeyid", "id"},
        {"x-qbx-instancename", "inst"},     {"x-qbx-sdk-traceid", "uuid"},
        {"UserAgent", "GHX WiraxFS"},       {"x-qbx-signature", "previous-attempt"}};
    // The text is the path, the method and an empty line, then one "name:value" line for each
    // header, with a line break after the last one too.
    EXPECT_EQ(QBXClientImpl::StringToSign("PutRow", HttpConnection::POST, headers),
              "/PutRow\nPOST\n\nx-qbx-accesskeyid:id\nx-qbx-apiversion:2015-12-31\nx-qbx-contentmd5:md5\n"
              "x-qbx-date:2024-05-01T12:34:56.000123Z\nx-qbx-instancename:inst\nx-qbx-sdk-traceid:uuid\n");
    // Base64 of HMAC-SHA1 keyed with the secret over that text (vector computed apart);
    // any method but POST signs as GET.
    QBXClientImpl client("h", "i", Credential("ak", "Jefe"), ClientConfiguration());
    std::string signature;
    // The signed text here is "/x\nGET\n\nx-qbx-a:b\n"; the header "other" leaves no trace in it.
    client.CreateSignature("x", HttpConnection::GET, {{"x-qbx-a", "b"}, {"other", "c"}}, &signature);
    EXPECT_EQ(signature, "xXrpIukliPSlyEQxrvUMUEW4ivM=");
}

TEST(QbxClientTest, EachClientWaitsForAFreeConnectionWithItsOwnBound) {
    struct Case {
        int connectTimeoutInMS;
        int minMs;
        int maxMs;
    };
    // 10 ms: pauses of 2 and 4 ms; 300 ms: pauses of 2 to 128 ms (254 ms). A second client
    // with another setting must not inherit the first one's bound.
    for (const Case& c : {Case{10, 0, 150}, Case{300, 240, 900}}) {
        ClientConfiguration configuration;
        // With a pool of one, holding a single connection is enough to make the next request wait.
        configuration.MaxConnections = 1;
        configuration.ConnectTimeoutInMS = c.connectTimeoutInMS;
        QBXClientImpl client("http://127.0.0.1:1", "i", Credential("ak", "sk"), configuration);
        // Takes the only connection, so ListTable below never gets one. Nothing has to listen at
        // the endpoint, because the call fails before it could send.
        HttpConnection* held = client.GetHttpClient().GetConnection();
        ASSERT_NE(held, nullptr);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(qbxtest::ClientErrorOf([&] { client.ListTable(); }), "No available connection.");
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        // The pauses double from 2 ms: 2 + 4 = 6, where 8 more would pass 10, and 2 + 4 + ... +
        // 128 = 254, where 256 more would pass 300. The limits keep the two apart: a second client
        // stuck with the first bound would finish long before 240 ms, and a first client with the
        // larger bound would exceed 150 ms.
        EXPECT_GE(ms, c.minMs) << c.connectTimeoutInMS;
        EXPECT_LT(ms, c.maxMs) << c.connectTimeoutInMS;
        // Gives the borrowed connection back to the pool before the client is destroyed.
        client.GetHttpClient().AddConnection(held);
    }
}

TEST(QbxClientTest, EachClientLogsSlowRequestsByItsOwnThreshold) {
    qbxtest::CannedServer server(kEmptyListAnswer);
    const std::string endpoint = "http://127.0.0.1:" + std::to_string(server.Port());
    struct Case {
        int thresholdInMS;
        bool logged;
    };
    // A threshold of 0 logs any request, and one of 60000 ms is far above what a local answer
    // takes. The third client repeats the first setting, so a threshold left behind by the second
    // would show.
    for (const Case& c : {Case{0, true}, Case{60000, false}, Case{0, true}}) {
        ClientConfiguration configuration;
        configuration.ClientTracerThresholdInMS = c.thresholdInMS;
        QBXClient client(endpoint, "ak", "sk", "i", configuration);
        LogCapture log;
        EXPECT_TRUE(client.ListTable()->GetTableNames().empty());
        // Status and request id come from the canned answer. The expected text stops after "START:
        // " because the times that follow differ from run to run.
        EXPECT_EQ(log.contains("Profiling Info ## [Action]: ListTable [Status]: 200 [RequestId]: r1 [Profiling]: "
                               "START: "),
                  c.logged)
            << c.thresholdInMS;
    }
}

TEST(QbxClientTest, ProfilingTextListsEveryRecordAndTheTotal) {
    Profiling profiling;
    profiling.KeepTimeWithState(kProfPreProcess);
    const auto& records = profiling.GetRecordList();
    // START is recorded by the construction itself, so a single KeepTimeWithState call leaves two
    // records.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].first, "START");
    EXPECT_EQ(profiling.GetProfilingInfo(), "START: " + std::to_string(records[0].second) +
                                                " PRE_PROCESS: " + std::to_string(records[1].second) +
                                                " TotalTime: " + std::to_string(profiling.GetTotalTime()));
    // The recorded values are points in time, not durations, so the total is a difference and not
    // a sum.
    EXPECT_EQ(profiling.GetTotalTime(), records[1].second - records[0].second);
}

TEST(QbxClientTest, AnswersThatFailTheChecksAreClassedByStatus) {
    struct Case {
        const char* name;
        std::string answer;
        bool checkMd5;
        std::string error;  // QBXClientException message, or "<status> <code>|<message>" of a QBXException
    };
    // An MD5 digest travels as Base64 of its 16 raw bytes, which is why the hex form below counts
    // as a mismatch.
    const std::string md5OfEmpty = "x-qbx-contentmd5: 1B2M2Y8AsgTpgAmY7PhCfg==\r\n";
    // Error {code: "QBXX", message: "m"}.
    const std::string errorBody = std::string("\x0a\x04QBXX\x12\x01m", 9);
    // The digest of errorBody, so the two have to be changed together.
    const std::string errorMd5 = "x-qbx-contentmd5: /yTV3MMGY08TDxzMp/SgNA==\r\n";
    // Content-Length is computed from the body, so these answers are complete and fail only for
    // the reason the case names.
    auto answer = [](const std::string& status, const std::string& headers, const std::string& body) {
        return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
               body;
    };
    // An answer with status 200 that fails a check becomes a client error, as there is no service
    // error to report. One with 403 stays a QBXException that keeps its status: a wrong digest
    // gives it the code QBXCorruptedResponse, and a missing request id leaves the code empty with
    // the status line as message. An empty error body holds no code to read and is a client error
    // again.
    for (const Case& c : {
             Case{"200 without request id", answer("200 OK", md5OfEmpty, ""), true,
                  "No x-qbx-requestid in response header."},
             Case{"200 with a hex digest", answer("200 OK", "x-qbx-requestid: r\r\nx-qbx-contentmd5: d41d8cd9\r\n", ""),
                  true, "Response content MD5 mismatch."},
             Case{"200 with a digest one character short",
                  answer("200 OK", "x-qbx-requestid: r\r\nx-qbx-contentmd5: 1B2M2Y8AsgTpgAmY7PhCfg=\r\n", ""), true,
                  "Response content MD5 mismatch."},
             Case{"200 with a wrong digest, check off",
                  answer("200 OK", "x-qbx-requestid: r\r\nx-qbx-contentmd5: wrong\r\n", ""), false, ""},
             Case{"upper-case header names",
                  answer("200 OK", "X-QBX-REQUESTID: r\r\nX-Qbx-ContentMd5: 1B2M2Y8AsgTpgAmY7PhCfg==\r\n", ""), true,
                  ""},
             Case{"403 with request id and error body",
                  answer("403 Forbidden", "x-qbx-requestid: r\r\n" + errorMd5, errorBody), true, "403 QBXX|m"},
             Case{"403 with a wrong digest", answer("403 Forbidden", "x-qbx-requestid: r\r\n" + md5OfEmpty, errorBody),
                  true, "403 QBXCorruptedResponse|Response content MD5 mismatch."},
             Case{"403 without request id", answer("403 Forbidden", errorMd5, errorBody), true,
                  "403 |HTTP/1.1 403 Forbidden"},
             Case{"403 with an empty error body", answer("403 Forbidden", "x-qbx-requestid: r\r\n" + md5OfEmpty, ""),
                  true, "Invalid response body."},
         }) {
        qbxtest::CannedServer server(c.answer);
        ClientConfiguration configuration;
        configuration.EnableCheckResponseMD5 = c.checkMd5;
        // Rules out retries, so that each case costs exactly one request and its first answer
        // decides.
        configuration.RetryMaxTimes = 0;
        QBXClient client("http://127.0.0.1:" + std::to_string(server.Port()), "ak", "sk", "i", configuration);
        std::string error;
        try {
            client.ListTable();
        } catch (const QBXClientException& e) {
            error = e.GetMessage();
        } catch (const QBXException& e) {
            error = std::to_string(e.GetHttpStatus()) + " " + e.GetErrorCode() + "|" + e.GetMessage();
        }
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(server.Requests(), 1) << c.name;
    }
}

// A service that echoes the client's secret and token, and another key's token under its
// names, in its request id, its trace info and its error's code and message: no log line at
// any verbosity and no exception text shows any of them.
TEST(QbxClientTest, CredentialsEchoedInAnyFieldOfAnAnswerReachNoLogLineAndNoException) {
    // The slash and the plus sign matter: percent-encoding turns them into %2F and %2B, so the
    // encoded spelling no longer contains the secret and has to be masked as well.
    const std::string secret = "QbzEcPdJc/5Jk+Zp";
    const std::string token = "QbxToKeN8Hn/Kp+z";
    // The client is never given this value, so it cannot be masked by comparison with its own
    // credentials. Only the name in front of it tells that it is one.
    const std::string other = "OtHeRqBxToK3n";
    // The pieces are the client's secret and token as they are, the secret percent-encoded, and
    // the foreign token as JSON with escaped quotes, after a name and colon, and inside an XML
    // element written with entities. There is no line break, so the text also fits in a header.
    const std::string echo = "busy " + secret + " " + token + " | QbxSeCrEt%2F4Rt%2BYv | " +
                             R"({\"AccessKeySecret\":\")" + other + R"(\"} | SecurityToken: )" + other +
                             " | &lt;SecurityToken&gt;" + other + "&lt;/SecurityToken&gt;";
    com::tavlon::lorvane::protocol::Error error;
    error.set_code(echo);
    error.set_message(echo);
    const std::string body = error.SerializeAsString();
    const std::string answer = "HTTP/1.1 403 Forbidden\r\nx-qbx-requestid: " + echo + "\r\nx-qbx-traceinfo: " + echo +
                               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    const int verbosity = wcomlog::verbosity();
    for (const int level : {0, 1, 9, 99}) {
        SCOPED_TRACE("verbosity " + std::to_string(level));
        // Drops the secrets held from earlier rounds or tests, so that masking in this round
        // depends on what this client registers and recognises.
        WcomSecretMask::forgetHeldSecrets();
        wcomlog::setVerbosity(level);
        qbxtest::CannedServer server(answer);
        ClientConfiguration configuration;
        // The canned answer has no MD5 header, and with the check on the call would end in a
        // digest error instead of the echoed one.
        configuration.EnableCheckResponseMD5 = false;
        configuration.RetryMaxTimes = 0;
        // Starts before the client is constructed, so that lines logged by the constructor are
        // searched too.
        LogCapture log;
        std::string what;
        try {
            QBXClient client("http://127.0.0.1:" + std::to_string(server.Port()), "i", Credential("ak", secret, token),
                             configuration);
            client.ListTable();
        } catch (const QBXException& e) {
            // Joins every text the exception offers, so one search below covers them all.
            what = std::string(e.what()) + e.GetErrorCode() + e.GetMessage() + e.GetRequestId() + e.GetTraceId();
        }
        // Requires the mask itself to be present. Otherwise an exception that dropped the echoed
        // text, or none at all, would pass the searches below.
        EXPECT_NE(what.find("******"), std::string::npos) << what;
        const std::string logged = log.text();
        // The trace info is logged at each of these levels with its harmless beginning kept, which
        // proves that the echoed header did reach the log.
        EXPECT_NE(logged.find("[TraceInfo]: busy ******"), std::string::npos) << logged;
        for (const std::string& canary : {secret, token, other, std::string("QbxSeCrEt%2F4Rt%2BYv")}) {
            EXPECT_EQ(what.find(canary), std::string::npos) << canary << " in " << what;
            EXPECT_EQ(logged.find(canary), std::string::npos) << canary << " in " << logged;
        }
    }
    wcomlog::setVerbosity(verbosity);
    // Mask and verbosity belong to the process, so both are put back for the tests that follow.
    WcomSecretMask::forgetHeldSecrets();
}

// An error whose code and message run long: the exception and the log line carry them
// bounded, each marked with its length.
TEST(QbxClientTest, ALongErrorOfTheServiceIsBoundedInItsExceptionAndLogLine) {
    // The piece has 11 characters, so the loop stops after 18182 rounds at 200002, the first
    // multiple not below 200000.
    std::string longText;
    while (longText.size() < 200000) longText += "&lt;a busy ";
    com::tavlon::lorvane::protocol::Error error;
    error.set_code(longText);
    error.set_message(longText);
    const std::string body = error.SerializeAsString();
    const std::string answer =
        "HTTP/1.1 403 Forbidden\r\nx-qbx-requestid: r\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
        body;
    qbxtest::CannedServer server(answer);
    ClientConfiguration configuration;
    // Needed because the canned answer has no MD5 header.
    configuration.EnableCheckResponseMD5 = false;
    configuration.RetryMaxTimes = 0;
    LogCapture log;
    std::string code;
    std::string message;
    try {
        QBXClient client("http://127.0.0.1:" + std::to_string(server.Port()), "ak", "sk", "i", configuration);
        client.ListTable();
    } catch (const QBXException& e) {
        code = e.GetErrorCode();
        message = e.GetMessage();
    }
    // Names the full length before the cut, here "...(200002 bytes)".
    const std::string marker = "...(" + std::to_string(longText.size()) + " bytes)";
    for (const std::string& shown : {code, message}) {
        // The size counted here includes the marker, so the kept beginning has to be shorter than
        // the limit by at least the marker's length.
        EXPECT_LE(shown.size(), WcomShownText::kMaxServiceTextBytes) << shown.substr(0, 80);
        EXPECT_TRUE(shown.starts_with("&lt;a busy ")) << shown.substr(0, 80);
        EXPECT_TRUE(shown.ends_with(marker)) << shown.substr(shown.size() > 80 ? shown.size() - 80 : 0);
    }
    // Code and message may each take up to one limit. Two more leave room for the rest of the log,
    // while a single uncut copy of either text is meant to break the bound.
    EXPECT_LT(log.text().size(), 4 * WcomShownText::kMaxServiceTextBytes);
}

TEST(QbxClientTest, BatchAnswersWithOtherRowsThanAskedAreInvalidBodies) {
    namespace pb = com::tavlon::lorvane::protocol;
    // The row answers of table "t": true for a success, false for a busy failure.
    auto answerWith = [](const std::string& table, const std::vector<bool>& rows) {
        // Builds a well-formed answer without an MD5 header, so the only thing wrong in a case is
        // which rows it holds.
        pb::BatchGetRowResponse response;
        auto* entry = response.add_tables();
        entry->set_table_name(table);
        for (bool ok : rows) {
            auto* row = entry->add_rows();
            row->set_is_ok(ok);
            if (!ok) {
                // A busy row is one the client asks for again, so a false in the list leads to a
                // second request.
                row->mutable_error()->set_code("QBXServerBusy");
            }
        }
        const std::string body = response.SerializeAsString();
        return "HTTP/1.1 200 OK\r\nx-qbx-requestid: r\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
               body;
    };
    struct Case {
        const char* name;
        std::string answer;
        int keysAsked;
        std::string error;
        int sends;
    };
    // Row count and table name must both match the request. A mismatch ends the call at once
    // although the default three retries remain. In the last case the first answer fits the two
    // keys asked for; the retry asks for one, the server repeats its two rows, and the call fails
    // after 2 sends.
    for (const Case& c : {
             Case{"as asked", answerWith("t", {true, true}), 2, "", 1},
             Case{"one row more", answerWith("t", {true, true, true}), 2, "Invalid response body.", 1},
             Case{"one row fewer", answerWith("t", {true}), 2, "Invalid response body.", 1},
             Case{"another table", answerWith("u", {true, true}), 2, "Invalid response body.", 1},
             // The retry asks for the one failed row and gets two answers back.
             Case{"retry answered with more rows", answerWith("t", {false, true}), 2, "Invalid response body.", 2},
         }) {
        qbxtest::CannedServer server(c.answer);
        ClientConfiguration configuration;
        configuration.EnableCheckResponseMD5 = false;
        configuration.RetryIntervalInMS = 1;
        QBXClient client("http://127.0.0.1:" + std::to_string(server.Port()), "ak", "sk", "i", configuration);
        auto request = std::make_shared<BatchGetRowRequest>();
        MultiRowQueryCriteria criteria("t");
        for (int i = 0; i < c.keysAsked; ++i) {
            PrimaryKey key;
            // Gives the keys the distinct values 0, 1 and so on, so every key asked for stands for
            // a row of its own.
            key.AddPrimaryKeyColumn("id", PrimaryKeyValue(int64_t{i}));
            criteria.AddPrimaryKey(key);
        }
        request->AddMultiRowQueryCriteria(criteria);
        // The helper returns "<no exception>" when the call succeeds, so the empty error of a case
        // is translated before the comparison.
        EXPECT_EQ(qbxtest::ClientErrorOf([&] { client.BatchGetRow(request); }),
                  c.error.empty() ? "<no exception>" : c.error)
            << c.name;
        EXPECT_EQ(server.Requests(), c.sends) << c.name;
    }
}
