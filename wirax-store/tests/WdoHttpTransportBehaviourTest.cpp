/*
 * Runs one set of HTTP client checks over several transports and servers, and states expected
 * values per transport where they differ. Suite setup starts the servers once and stores any
 * failure as text; SetUp turns that text into a failure for the cases that need the server. Before
 * each emulator case the emulator is reset and given rules that mirror the nginx locations. The
 * tests then judge the response, and also what arrived: files stored by nginx or the emulator's
 * journal. A second suite checks https against an nginx that also offers HTTP/2.
 */
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "coroutine/coro_http/answer_head.h"
#include "testing/cpp/EmulatorProcess.h"
#include "testing/cpp/NginxProcess.h"
#include "testing/cpp/ScratchDir.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/http/WdoHttpClient.h"

// One table of behaviour that every transport of the HTTP client facade must show, run
// against a private nginx and against the fault-injecting emulator, and for the transports
// that speak TLS also against the emulator over HTTPS (with a CA made for the test).

namespace {

using wirax::testing::ControlBody;
using wirax::testing::EmulatorProcess;
using wirax::testing::NginxProcess;
using wirax::testing::RequestJournal;

// The literals are raw, so nginx itself turns \n in a quoted string into a line break. Code 444
// closes the connection without an answer. A rate of 64 bytes a second makes the 4096-byte file
// last about a minute, far beyond the client timeout used with it. In a $http_ variable nginx
// writes the header name in lower case with underscores for dashes.
constexpr char kTransportNginxServer[] = R"(
    keepalive_requests 10000;
    client_max_body_size 64m;
    location /data/ { }
    location /put/ { dav_methods PUT; create_full_put_path on; }
    location /slow/ { limit_rate 64; }
    location = /drop { return 444; }
    location = /status/203 { return 203 "partial"; }
    location = /status/401 { return 401 ""; }
    location = /status/404 { return 404 "NoSuchKey"; }
    location = /status/500 { return 500 "oops"; }
    location = /status/502 { return 502 "gw"; }
    location = /echo {
        return 200 "user-agent: $http_user_agent\n)"
                                         R"(user-agent-features: $http_user_agent_features\n)"
                                         R"(user-agent-extended: $http_user_agent_extended\n";
    }
)";

// The servers, shared by every case of the suite.
struct TransportServers {
    NginxProcess nginx{kTransportNginxServer};
    EmulatorProcess emulator{"emulator_base.py"};
    wirax::testing::ScratchDir certs{"wirax-transport-tls"};
    // Null until the certificates exist, since their paths are arguments of the process. It is
    // declared after the scratch directory, so it is destroyed before the directory is.
    std::unique_ptr<EmulatorProcess> tlsEmulator;
    // An empty error text means success; the other two error texts follow the same rule.
    std::string nginxError;
    std::string emulatorError;
    std::string tlsError;
    std::string blob;  // 4096 known bytes served at /data/blob

    std::string caFile() const { return certs / "ca.pem"; }
};

// A pointer rather than an object, so the servers live from suite setup to suite teardown and not
// for the whole program.
TransportServers* g_transportServers = nullptr;

// The step of 7 shares no factor with 26, so the letters repeat only after 26 bytes: a, h, o, v, c
// and so on. Bytes that are shifted, dropped or doubled therefore rarely go unnoticed in a
// comparison.
std::string transportBlob() {
    std::string blob(4096, '\0');
    for (size_t i = 0; i < blob.size(); ++i) {
        blob[i] = static_cast<char>('a' + (i * 7) % 26);
    }
    return blob;
}

enum class Server { NGINX, EMULATOR, EMULATOR_TLS };

struct TransportParam {
    WdoHttpLibType lib;
    Server server;
    const char* mark;  // the transport's user-agent mark
};

// Joins mark and server, for example "coro_http_emulator_tls"; the pair has to be unique within
// the suite.
std::string transportParamName(const ::testing::TestParamInfo<TransportParam>& info) {
    const char* server = info.param.server == Server::NGINX      ? "_nginx"
                         : info.param.server == Server::EMULATOR ? "_emulator"
                                                                 : "_emulator_tls";
    return std::string(info.param.mark) + server;
}

// A CA and a certificate for 127.0.0.1 signed by it; empty on success.
std::string makeTransportCertificates(const std::string& d) {
    // The commands are chained with &&, so the first failure ends the script with a nonzero
    // status. The address goes into subjectAltName because clients check an IP address there. The
    // directory is put in single quotes, so it must not contain one itself.
    const std::string script =
        "cd '" + d + "' && " +
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 1 -subj /CN=wirax-transport-ca "
        ">/dev/null 2>&1 && "
        "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=127.0.0.1 >/dev/null 2>&1 && "
        "printf 'subjectAltName=IP:127.0.0.1\\n' > san.ext && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 1 "
        "-extfile san.ext >/dev/null 2>&1";
    return std::system(script.c_str()) == 0 ? std::string() : "could not make the test certificates with openssl";
}

class WdoHttpTransportBehaviourTest : public ::testing::TestWithParam<TransportParam> {
protected:
    // Failures are kept as text instead of asserted, so a server that does not start fails only
    // the cases that use it.
    static void SetUpTestSuite() {
        g_transportServers = new TransportServers();
        g_transportServers->blob = transportBlob();
        g_transportServers->nginxError = g_transportServers->nginx.start();
        if (g_transportServers->nginxError.empty()) {
            std::filesystem::create_directories(g_transportServers->nginx.root() + "/data");
            std::filesystem::create_directories(g_transportServers->nginx.root() + "/slow");
            // The temporary stream is closed at the end of the statement, so the file is complete
            // before a request can ask for it.
            std::ofstream(g_transportServers->nginx.root() + "/data/blob") << g_transportServers->blob;
            std::ofstream(g_transportServers->nginx.root() + "/slow/blob") << g_transportServers->blob;
        }
        g_transportServers->emulatorError = g_transportServers->emulator.start();
        auto& servers = *g_transportServers;
        // The order matters: certificates first, then the emulator that is given their paths, then
        // the variable that makes clients trust the CA.
        servers.tlsError = makeTransportCertificates(servers.certs.path());
        if (servers.tlsError.empty()) {
            servers.tlsEmulator = std::make_unique<EmulatorProcess>(
                "emulator_base.py", std::vector<std::string>{"--tls-cert", servers.certs / "server.pem", "--tls-key",
                                                             servers.certs / "server.key"});
            // From here on the text reports the start of the process rather than the making of the
            // certificates.
            servers.tlsError = servers.tlsEmulator->start();
            // The coroutine transport trusts the default store, which this names.
            setenv("SSL_CERT_FILE", servers.caFile().c_str(), 1);
        }
    }
    static void TearDownTestSuite() {
        delete g_transportServers;
        g_transportServers = nullptr;
    }

    // Checks just the servers this case depends on, then prepares the emulator. An nginx case
    // needs no further setup, as its locations are fixed in the configuration.
    void SetUp() override {
        servers_ = g_transportServers;
        if (GetParam().server == Server::NGINX) {
            ASSERT_TRUE(servers_->nginxError.empty()) << servers_->nginxError;
        } else {
            ASSERT_TRUE(servers_->emulatorError.empty()) << servers_->emulatorError;
            if (GetParam().server == Server::EMULATOR_TLS) {
                ASSERT_TRUE(servers_->tlsError.empty()) << servers_->tlsError;
            }
            // The process is shared by the whole suite, so rules and journal entries of an earlier
            // test have to go before new rules are added.
            ASSERT_TRUE(emulator().reset());
            // The emulator serves the same answers as the nginx locations.
            std::pair<const char*, ControlBody> rules[] = {
                {"/data/blob", ControlBody().set("status", 200).set("body", servers_->blob)},
                {"/slow/blob", ControlBody().set("delay", 2).set("status", 200).set("body", "late")},
                {"/drop", ControlBody().set("drop", true)},
                {"/status/203", ControlBody().set("status", 203).set("body", "partial")},
                {"/status/401", ControlBody().set("status", 401).set("body", "")},
                {"/status/404", ControlBody().set("status", 404).set("body", "NoSuchKey")},
                {"/status/500", ControlBody().set("status", 500).set("body", "oops")},
                {"/status/502", ControlBody().set("status", 502).set("body", "gw")},
            };
            for (auto& [path, action] : rules) {
                // A rule has to serve more than one request: the test of bodies asks for
                // /data/blob four times.
                ASSERT_TRUE(emulator().addFault(action.set("path", path).set("count", -1))) << path;
            }
        }
    }

    // The emulator of this case: plain or over TLS.
    EmulatorProcess& emulator() const {
        return GetParam().server == Server::EMULATOR_TLS ? *servers_->tlsEmulator : servers_->emulator;
    }

    // The result has no trailing slash; callers append a path that begins with one.
    std::string baseUrl() const {
        switch (GetParam().server) {
            case Server::NGINX:
                return servers_->nginx.baseUrl();
            case Server::EMULATOR:
                return "http://" + servers_->emulator.endpoint();
            default:
                return "https://" + servers_->tlsEmulator->endpoint();
        }
    }

    // A single attempt keeps a retry from hiding a failure, from adding journal entries and from
    // stretching the time measured in the timeout test.
    std::shared_ptr<WdoHttpClient> client(int64_t timeoutMs = 5000) {
        auto options = std::make_shared<WdoHttpClientOptions>();
        options->setHttpLib(GetParam().lib);
        options->setRetryCount(1);
        options->setTimeout(timeoutMs);
        options->setConnectionTimeout(1000);
        options->setRetryInterval(50);
        if (GetParam().server == Server::EMULATOR_TLS) {
            options->setString("https.ca.file", servers_->caFile());  // curl's own trust
        }
        auto ctx = std::make_shared<WdoHandleCtx>();
        auto c = WdoHttpClient::create(ctx, options);
        EXPECT_TRUE(ctx->isOk());
        return c;
    }

    // Each call gives a new request, so headers and bodies set by one step do not leak into the
    // next.
    std::shared_ptr<WdoHttpRequest> request(const std::string& url, WdoHttpMethod method = GET) {
        auto r = std::make_shared<WdoHttpRequest>();
        r->setUrl(std::make_shared<std::string>(url));
        r->setMethod(method);
        return r;
    }

    // What reached the emulator since the test began.
    RequestJournal journal() const { return emulator().journal(); }

    bool isCurl() const { return GetParam().lib == WDO_HTTP_LIB_CURL; }
    // The expected value for this transport.
    int byLib(int curl, int brpc, int coro) const {
        // The arguments stand in the order curl, brpc, coro; the default branch serves the
        // coroutine transport.
        switch (GetParam().lib) {
            case WDO_HTTP_LIB_CURL:
                return curl;
            case WDO_HTTP_LIB_BRPC:
                return brpc;
            default:
                return coro;
        }
    }

    TransportServers* servers_ = nullptr;
};

TEST_P(WdoHttpTransportBehaviourTest, BodiesArriveIntoStringsAndCallerBuffers) {
    auto c = client();
    auto response = std::make_shared<WdoHttpResponse>();
    c->sendRequest(request(baseUrl() + "/data/blob"), response);
    ASSERT_TRUE(response->isOk()) << response->getStatus()->toString();
    EXPECT_EQ(*response->getBody(), servers_->blob);

    // The buffer has exactly the size of the body, the smallest one that may succeed.
    std::string buffer(4096, '\0');
    auto into = request(baseUrl() + "/data/blob");
    into->setRespBodyView(std::span<char>(buffer.data(), buffer.size()));
    response = std::make_shared<WdoHttpResponse>();
    c->sendRequest(into, response);
    ASSERT_TRUE(response->isOk()) << response->getStatus()->toString();
    EXPECT_EQ(buffer, servers_->blob);
    // The check is left out for curl, whose body view is not required to be the caller's memory;
    // the buffer's content was compared above for every transport.
    if (!isCurl()) {
        EXPECT_EQ(response->getBodyView().data(), buffer.data());  // written in place, not copied
    }
    // Asking for a string still works when the body went into a buffer.
    EXPECT_EQ(*response->getBody(), servers_->blob);

    // A buffer too small for the body never gets written past its end: the answer announces
    // more than the request can take, and fails it on every transport before any is read.
    std::string small(1000, '#');
    const std::string guard = small;
    auto tooSmall = request(baseUrl() + "/data/blob");
    tooSmall->setRespBodyView(std::span<char>(small.data(), small.size()));
    response = std::make_shared<WdoHttpResponse>();
    c->sendRequest(tooSmall, response);
    EXPECT_FALSE(response->isOk());
    EXPECT_EQ(response->getStatus()->code, 2000) << response->getStatus()->toString();
    // The expected text comes from the coroutine library's own table, and the other transports
    // have to report the same words.
    EXPECT_NE(
        response->getStatus()->toString().find(marlode::unreadable_answer_text(marlode::head_fault::body_too_large)),
        std::string::npos)
        << response->getStatus()->toString();
    // The whole buffer is compared, not only its end: the refusal must come before the first byte
    // is stored.
    EXPECT_EQ(small, guard);
    // The connection is not kept with the unread body on it: the next request gets its own answer.
    response = std::make_shared<WdoHttpResponse>();
    // The same client is used on purpose. Were the old connection reused with its unread bytes,
    // they would be taken for this answer.
    c->sendRequest(request(baseUrl() + "/data/blob"), response);
    ASSERT_TRUE(response->isOk()) << response->getStatus()->toString();
    EXPECT_EQ(*response->getBody(), servers_->blob);
}

TEST_P(WdoHttpTransportBehaviourTest, HttpStatusesMapToStoreCodes) {
    // Most codes are 6000 plus the status, so 404 gives 6404, while 401 gives 50401. Curl takes
    // 203 as success, code 0, and the others report 6203. A null message means there is no text to
    // look for.
    const struct {
        int status;
        int curlCode;
        int otherCode;
        const char* inMessage;
    } cases[] = {
        {404, 6404, 6404, "NoSuchKey"}, {500, 6500, 6500, "oops"}, {502, 6502, 6502, "gw"},
        {401, 50401, 50401, "401"},     {203, 0, 6203, nullptr},
    };
    auto c = client();
    for (const auto& k : cases) {
        auto response = std::make_shared<WdoHttpResponse>();
        c->sendRequest(request(baseUrl() + "/status/" + std::to_string(k.status)), response);
        const int expected = isCurl() ? k.curlCode : k.otherCode;
        EXPECT_EQ(response->getStatus()->code, expected) << k.status << ": " << response->getStatus()->toString();
        // With an expected code of 0 there is no failure message to search.
        if (expected != 0 && k.inMessage != nullptr) {
            EXPECT_NE(response->getStatus()->toString().find(k.inMessage), std::string::npos)
                << response->getStatus()->toString();
        }
    }
    // The curl transport writes the table's texts exactly.
    if (isCurl()) {
        auto response = std::make_shared<WdoHttpResponse>();
        c->sendRequest(request(baseUrl() + "/status/404"), response);
        // The parts are the status, its reason phrase, the body and the store code.
        EXPECT_EQ(response->getStatus()->toString(), "404 Not Found NoSuchKey ERROR_CODE : 6404");
    }
}

TEST_P(WdoHttpTransportBehaviourTest, UploadsGoWithTheirLength) {
    // The pattern repeats every 23 bytes, and 4096 leaves 2 when divided by 23. The file range
    // used below thus starts with 'C', while a range wrongly taken from the start of the file
    // would begin with 'A'.
    std::string payload(10000, 'p');
    for (size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<char>('A' + i % 23);
    }
    auto c = client();
    // The mark in the name keeps the transports from overwriting each other's file in the shared
    // nginx root.
    const std::string name = std::string("/put/") + GetParam().mark + "-memory";
    auto put = request(baseUrl() + name, PUT);
    // The request is given a view, so the payload has to stay alive and unchanged until the send
    // returns.
    put->setBodyView(payload);
    auto response = std::make_shared<WdoHttpResponse>();
    c->sendRequest(put, response);
    ASSERT_TRUE(response->isOk()) << response->getStatus()->toString();
    // What nginx received is read back from the file it stored; the emulator's side is judged by
    // its journal.
    if (GetParam().server == Server::NGINX) {
        std::ifstream in(servers_->nginx.root() + name);
        std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(stored, payload);
    } else {
        const auto seen = journal();
        const auto puts = seen.withPath(name);
        ASSERT_FALSE(puts.empty()) << seen.describe();
        // Every recorded request is checked, so a repeated send with a wrong length would be
        // caught too.
        for (const auto& sent : puts) {
            EXPECT_EQ(sent.header("content-length"), "10000");
            EXPECT_EQ(sent.bodySize, 10000);
        }
        EXPECT_EQ(seen.countHeader("transfer-encoding"), 0u) << "nothing went chunked";
    }

    // A range of a local file: bytes 4096..5119.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("wirax-upload-" + std::to_string(getpid()))).string();
    // The process id in the path keeps test programs running at the same time apart. The temporary
    // stream closes the file before the upload reads it.
    std::ofstream(path) << payload;
    const std::string fileName = std::string("/put/") + GetParam().mark + "-file";
    auto filePut = request(baseUrl() + fileName, PUT);
    // The arguments are the length and then the offset; the range ends at 5120, well inside the
    // 10000 bytes.
    filePut->setBodyWithLocalFile(std::make_shared<std::string>(path), 1024, 4096);
    response = std::make_shared<WdoHttpResponse>();
    c->sendRequest(filePut, response);
    // Removed before the assertions, since a failing ASSERT would leave the function and skip the
    // cleanup.
    std::filesystem::remove(path);
    if (GetParam().lib == WDO_HTTP_LIB_BRPC) {
        // The channel transport reached through a plain options record refuses file bodies...
        // except that the facade moved the request to curl first.
        EXPECT_EQ(c->getOptions()->getHttpLib(), WDO_HTTP_LIB_CURL);
    }
    ASSERT_TRUE(response->isOk()) << response->getStatus()->toString();
    if (GetParam().server == Server::NGINX) {
        std::ifstream in(servers_->nginx.root() + fileName);
        std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Comparing the content, not only the size, also proves the offset.
        EXPECT_EQ(stored, payload.substr(4096, 1024));
    } else {
        const auto puts = journal().withPath(fileName);
        ASSERT_FALSE(puts.empty());
        // The journal check covers the size of the range alone.
        for (const auto& sent : puts) EXPECT_EQ(sent.bodySize, 1024);
    }
}

// A chunked upload frames its body by its chunks alone: it arrives whole without a
// Content-Length, and one that carries a Content-Length header as well is refused before
// anything is sent (a server may read either framing as the real one).
TEST_P(WdoHttpTransportBehaviourTest, ChunkedUploadsGoWithOneFraming) {
    const std::string payload = "chunked upload payload";
    const std::string path =
        (std::filesystem::temp_directory_path() / ("wirax-chunked-" + std::to_string(getpid()))).string();
    std::ofstream(path) << payload;
    auto c = client();
    // Whether contentLength is null decides only how the header's name is spelled; the value sent
    // is "22" in both cases. That is the payload's true length, so even a correct Content-Length
    // is refused next to chunks.
    struct Case {
        const char* name;
        const char* contentLength;  // a header of the request, or none
    } cases[] = {{"alone", nullptr}, {"with-length", "22"}, {"with-lower-case-length", nullptr}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string name = std::string("/put/") + GetParam().mark + "-chunked-" + k.name;
        auto put = request(baseUrl() + name, PUT);
        put->setBodyWithLocalFile(std::make_shared<std::string>(path), static_cast<int64_t>(payload.size()), 0);
        // The file and its length are set as for a plain upload; this flag alone changes the
        // framing.
        put->setChunkedUpload(true);
        const bool twoFramings = std::string(k.name) != "alone";
        if (twoFramings) {
            put->setHeader(std::make_shared<std::string>(k.contentLength ? "Content-Length" : "content-length"),
                           std::make_shared<std::string>("22"));
        }
        // Earlier cases of the loop have left entries in the journal, so the refused upload is
        // measured against the count before it. nginx keeps no journal, and the 0 is not used
        // there.
        const size_t before = GetParam().server == Server::NGINX ? 0 : journal().size();
        auto response = std::make_shared<WdoHttpResponse>();
        c->sendRequest(put, response);
        if (twoFramings) {
            // The lower-case spelling has to be caught too, although the request stores header
            // names by exact spelling.
            EXPECT_EQ(response->getStatus()->code, WdoCode::InvalidParameter) << response->getStatus()->toString();
            if (GetParam().server != Server::NGINX) {
                EXPECT_EQ(journal().size(), before) << "nothing sent";
            }
            // A refused upload stored nothing, so there is no file or journal entry to look at.
            continue;
        }
        ASSERT_TRUE(response->isOk()) << response->getStatus()->toString();
        if (GetParam().server == Server::NGINX) {
            std::ifstream in(servers_->nginx.root() + name);
            std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(stored, payload);
        } else {
            const auto puts = journal().withPath(name);
            ASSERT_FALSE(puts.empty());
            for (const auto& sent : puts) {
                // The journal must show one framing only: the transfer encoding present and the
                // length absent, with the body still complete.
                EXPECT_EQ(sent.header("transfer-encoding"), "chunked");
                EXPECT_FALSE(sent.header("content-length").has_value());
                EXPECT_EQ(sent.bodySize, static_cast<int64_t>(payload.size()));
            }
        }
    }
    std::filesystem::remove(path);
}

TEST_P(WdoHttpTransportBehaviourTest, TimeOutsAndConnectionFailures) {
    // With 300 ms allowed, nginx's slow file keeps trickling in. The time limit has to end a
    // transfer that still makes progress, not only one that has gone silent.
    auto c = client(300);
    auto response = std::make_shared<WdoHttpResponse>();
    const auto start = std::chrono::steady_clock::now();
    c->sendRequest(request(baseUrl() + "/slow/blob"), response);
    const auto took = std::chrono::steady_clock::now() - start;
    // Curl gives its timeout the general code 2000, while the other two use the separate code
    // 2002.
    EXPECT_EQ(response->getStatus()->code, byLib(2000, 2002, 2002)) << response->getStatus()->toString();
    // The bound leaves slack above the 300 ms for a loaded machine, yet stays far below the time
    // the full file would take.
    EXPECT_LT(took, std::chrono::milliseconds(1500));

    response = std::make_shared<WdoHttpResponse>();
    // The same client is used after the timeout, so a transfer that was cut off must not spoil the
    // next request.
    c->sendRequest(request(baseUrl() + "/drop"), response);
    // Taken and left unanswered: the same code on every transport.
    EXPECT_EQ(response->getStatus()->code, 2000) << response->getStatus()->toString();

    // Nothing listens on port 1.
    response = std::make_shared<WdoHttpResponse>();
    // The address is fixed and plain http, so this step does not depend on the server of the case.
    // Curl again reports 2000, the others 2001.
    c->sendRequest(request("http://127.0.0.1:1/x"), response);
    EXPECT_EQ(response->getStatus()->code, byLib(2000, 2001, 2001)) << response->getStatus()->toString();
    // What happened, with no inner number of the transport's own (curl's HTTP status 0).
    EXPECT_EQ(response->getStatus()->toString().find("ERROR_CODE"), std::string::npos)
        << response->getStatus()->toString();
}

TEST_P(WdoHttpTransportBehaviourTest, UserAgentPseudoHeadersAreFoldedAndNeverSent) {
    auto c = client();
    auto r = request(baseUrl() + "/echo");
    // The two names differ in case to show that both spellings are recognised, although request
    // headers are otherwise matched exactly.
    r->setHeader(std::make_shared<std::string>("User-Agent-Features"), std::make_shared<std::string>("a b"));
    r->setHeader(std::make_shared<std::string>("user-agent-extended"), std::make_shared<std::string>("ext"));
    auto response = std::make_shared<WdoHttpResponse>();
    c->sendRequest(r, response);
    ASSERT_TRUE(response->isOk()) << response->getStatus()->toString();
    // Features join the mark inside the parentheses, with blanks turned into semicolons, and the
    // extended text follows them. For curl this gives "GHX WiraxFS 6.14.0(curl;a;b) ext".
    std::string agent = "GHX WiraxFS 6.14.0(" + std::string(GetParam().mark) + ";a;b) ext";
    if (GetParam().server == Server::NGINX) {
        // nginx echoes the headers it received; an absent one reads as empty.
        EXPECT_EQ(*response->getBody(), "user-agent: " + agent + "\nuser-agent-features: \nuser-agent-extended: \n");
    } else {
        const auto seen = journal();
        // Equal counts mean that each recorded request carried the folded agent. An empty journal
        // would satisfy that as 0 == 0, hence the separate check that it is not empty.
        EXPECT_EQ(seen.countHeader("user-agent", agent), seen.size()) << seen.describe();
        EXPECT_FALSE(seen.empty());
        EXPECT_EQ(seen.countHeader("user-agent-features"), 0u);
        EXPECT_EQ(seen.countHeader("user-agent-extended"), 0u);
    }

    // Header fields that would write lines of their own are refused before sending.
    if (GetParam().server != Server::NGINX) {
        // Clears the requests of the first half, so that an empty journal below proves the bad
        // request was never sent.
        ASSERT_TRUE(emulator().reset());
    }
    auto bad = request(baseUrl() + "/echo");
    // The CRLF would end X-Meta on the wire and make "Injected: 1" a header line of its own.
    bad->setHeader(std::make_shared<std::string>("X-Meta"), std::make_shared<std::string>("v\r\nInjected: 1"));
    response = std::make_shared<WdoHttpResponse>();
    c->sendRequest(bad, response);
    EXPECT_EQ(response->getStatus()->code, 1001);
    if (GetParam().server != Server::NGINX) {
        EXPECT_TRUE(journal().empty()) << journal().describe();
    }
}

// Collects the default logger's lines while it lives.
class TransportLogCapture {
public:
    // The old logger and verbosity are saved in the initialiser list, before the body replaces
    // them.
    TransportLogCapture() : previous_(spdlog::default_logger()), verbosity_(wcomlog::verbosity()) {
        // The sink keeps a reference to stream_, so it may write only while this object lives. The
        // _mt variant locks around each write, which allows lines from several threads.
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("transport-test", sink));
        // Raises the verbosity so that the detailed lines, where a credential would be most likely
        // to appear, are written as well.
        wcomlog::setVerbosity(99);
    }
    // The default logger is put back before the members are destroyed, so later default-logger
    // lines do not go to a stream that is gone.
    ~TransportLogCapture() {
        wcomlog::setVerbosity(verbosity_);
        spdlog::set_default_logger(previous_);
    }
    // Returns a copy, which stays valid after the capture ends.
    std::string text() const { return stream_.str(); }

private:
    std::ostringstream stream_;
    std::shared_ptr<spdlog::logger> previous_;
    int verbosity_;
};

TEST_P(WdoHttpTransportBehaviourTest, VerboseLogsNeverShowCredentials) {
    std::string log;
    {
        // The inner scope restores the usual logger before the assertions run, so the text has to
        // be taken out before the closing brace.
        TransportLogCapture capture;
        auto c = client();
        // Two secrets travel in the query and two in headers. The harmless part=1 shows that the
        // URL is logged with the secrets removed and not dropped as a whole.
        auto r = request(baseUrl() + "/status/404?X-Signature=SIGVALUE77&SecurityToken=TOKVALUE88&part=1");
        r->setHeader(std::make_shared<std::string>("Authorization"), std::make_shared<std::string>("Bearer SECRET99"));
        r->setHeader(std::make_shared<std::string>("X-Kvy-Security-Token"),
                     std::make_shared<std::string>("HEADERTOKEN66"));
        // The response is thrown away; the request is made only for the lines it logs.
        c->sendRequest(r, std::make_shared<WdoHttpResponse>());
        log = capture.text();
    }
    // These two checks prove that the log was captured. Without them an empty log would pass the
    // search for secrets.
    EXPECT_NE(log.find("Send request to"), std::string::npos) << log;
    EXPECT_NE(log.find("part=1"), std::string::npos);
    for (const char* secret : {"SIGVALUE77", "TOKVALUE88", "SECRET99", "HEADERTOKEN66"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
    }
}

// HTTPS against the emulator is run for the coroutine and curl transports; brpc is run over plain
// HTTP here.
INSTANTIATE_TEST_SUITE_P(Transports, WdoHttpTransportBehaviourTest,
                         ::testing::Values(TransportParam{WDO_HTTP_LIB_CURL, Server::NGINX, "curl"},
                                           TransportParam{WDO_HTTP_LIB_CURL, Server::EMULATOR, "curl"},
                                           TransportParam{WDO_HTTP_LIB_BRPC, Server::NGINX, "brpc"},
                                           TransportParam{WDO_HTTP_LIB_BRPC, Server::EMULATOR, "brpc"},
                                           TransportParam{WDO_HTTP_LIB_CORO, Server::NGINX, "coro_http"},
                                           TransportParam{WDO_HTTP_LIB_CORO, Server::EMULATOR, "coro_http"},
                                           TransportParam{WDO_HTTP_LIB_CORO, Server::EMULATOR_TLS, "coro_http"},
                                           TransportParam{WDO_HTTP_LIB_CURL, Server::EMULATOR_TLS, "curl"}),
                         transportParamName);

// An https service that offers HTTP/2 besides HTTP/1.1 (as many gateways do) is spoken to in
// HTTP/1.1 on every transport: GET and HEAD give the file's bytes and fields.
class WdoHttpHttp2OfferedTest : public ::testing::TestWithParam<WdoHttpLibType> {
protected:
    static void SetUpTestSuite() {
        nginx_ = new NginxProcess("location /data/ { }", true, "", true);
        error_ = nginx_->start();
        // The file is written only if nginx started; otherwise SetUp fails each test with the
        // stored text.
        if (error_.empty()) {
            std::filesystem::create_directories(nginx_->root() + "/data");
            std::ofstream(nginx_->root() + "/data/blob") << transportBlob();
        }
    }
    static void TearDownTestSuite() {
        delete nginx_;
        nginx_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(error_.empty()) << error_;
        setenv("SSL_CERT_FILE", nginx_->caFile().c_str(), 1);  // the default transport's trust
    }
    // Unset after each test, so the variable does not name this server's CA for suites that run
    // later.
    void TearDown() override { unsetenv("SSL_CERT_FILE"); }

    static inline NginxProcess* nginx_ = nullptr;
    static inline std::string error_;
};

TEST_P(WdoHttpHttp2OfferedTest, GetAndHeadAreAnsweredInHttp11) {
    auto options = std::make_shared<WdoHttpClientOptions>();
    options->setHttpLib(GetParam());
    options->setRetryCount(1);
    options->setTimeout(5000);
    options->setEnableHttps(true);  // the channel transport hands https to curl
    // Curl's trust is set here, next to the variable from SetUp, so each transport finds the same
    // CA.
    options->setString("https.ca.file", nginx_->caFile());
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto c = WdoHttpClient::create(ctx, options);
    ASSERT_TRUE(ctx->isOk());
    const std::string blob = transportBlob();
    const std::string url = nginx_->tlsUrl("/data/blob");

    // The two rounds share one client, so the second GET also shows that the first left the client
    // usable.
    for (const bool intoBuffer : {false, true}) {
        SCOPED_TRACE(intoBuffer ? "a GET into a buffer" : "a GET into memory");
        auto get = std::make_shared<WdoHttpRequest>();
        get->setUrl(std::make_shared<std::string>(url));
        get->setMethod(GET);
        // The blob consists of lower-case letters, so any '#' left over marks a byte that was not
        // written.
        std::string buffer(blob.size(), '#');
        if (intoBuffer) {
            get->setRespBodyView(std::span<char>(buffer.data(), buffer.size()));
        }
        auto response = std::make_shared<WdoHttpResponse>();
        c->sendRequest(get, response);
        ASSERT_TRUE(response->isOk()) << response->getStatus()->toString();
        // The view must give the whole body in both rounds, wherever the transport put the bytes.
        EXPECT_EQ(std::string(response->getBodyView().data(), response->getBodyView().size()), blob);
        if (intoBuffer) {
            EXPECT_EQ(buffer, blob);
        }
        ASSERT_TRUE(response->getHeader("ETag"));
    }

    auto head = std::make_shared<WdoHttpRequest>();
    head->setUrl(std::make_shared<std::string>(url));
    head->setMethod(HEAD);
    auto response = std::make_shared<WdoHttpResponse>();
    c->sendRequest(head, response);
    ASSERT_TRUE(response->isOk()) << response->getStatus()->toString();
    ASSERT_TRUE(response->getHeader("Content-Length"));
    // The answer to a HEAD has no body, so the 4096 can come only from the header field.
    EXPECT_EQ(*response->getHeader("Content-Length"), std::to_string(blob.size()));
    ASSERT_TRUE(response->getHeader("ETag"));
    // An absent response header reads as an empty string rather than null, so the text itself has
    // to be checked.
    EXPECT_FALSE(response->getHeader("ETag")->empty());
}

INSTANTIATE_TEST_SUITE_P(Transports, WdoHttpHttp2OfferedTest,
                         ::testing::Values(WDO_HTTP_LIB_CURL, WDO_HTTP_LIB_BRPC, WDO_HTTP_LIB_CORO),
                         [](const ::testing::TestParamInfo<WdoHttpLibType>& info) -> std::string {
                             // The stated return type turns the chosen literal into the
                             // std::string that gtest expects from a name generator.
                             return info.param == WDO_HTTP_LIB_CURL   ? "curl"
                                    : info.param == WDO_HTTP_LIB_BRPC ? "brpc"
                                                                      : "coro";
                         });

}  // namespace
