#include <gtest/gtest.h>
#include <unistd.h>

#include <asio/post.hpp>
#include <asio/read_until.hpp>
#include <asio/write.hpp>
#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "coroutine/coro_http/coro_http_client.h"
#include "coroutine/coro_io/sync_call.h"
#include "coroutine/fluxcoro/CollectAll.h"
#include "coroutine/tests/CoroHttpClientSupport.h"
#include "testing/cpp/EmulatorProcess.h"

using coro_test::get;
using coro_test::headerOf;
using coro_test::runOnClient;
using marlode::coro_http_client;
using marlode::http_method;
using marlode::req_content_type;
using wirax::testing::EmulatorProcess;

class CoroHttpFaults : public coro_test::PoolFixture {
protected:
    static void SetUpTestSuite() {
        emulator_ = std::make_unique<EmulatorProcess>("emulator_base.py");
        startError_ = emulator_->start();
    }
    static void TearDownTestSuite() { emulator_.reset(); }
    void SetUp() override {
        ASSERT_TRUE(startError_.empty()) << startError_;
        ASSERT_TRUE(emulator_->reset());
        PoolFixture::SetUp();
        client_ = std::make_unique<coro_http_client>(loop()->context().get_executor());
    }
    void TearDown() override {
        client_.reset();
        PoolFixture::TearDown();
    }
    std::string url(const std::string& path) const { return "http://" + emulator_->endpoint() + path; }
    void rawAnswer(const std::string& path, const std::string& raw, bool reset = false) {
        auto rule = wirax::testing::ControlBody().set("path", path).set("raw", raw);
        if (reset) rule.set("reset", true);
        ASSERT_TRUE(emulator_->addFault(rule));
    }
    marlode::resp_data fetch(const std::string& path) { return get(*client_, url(path)); }

    // The request as a synchronous caller makes it, on the client's open connection;
    // finishedOn learns the thread that ran the end of the request.
    marlode::resp_data fetchHere(const std::string& path, std::thread::id* finishedOn = nullptr) {
        return coro_io::sync_call(requestTask(*client_, url(path), finishedOn));
    }
    static fluxcoro::coro::Lazy<marlode::resp_data> requestTask(coro_http_client& client, std::string target,
                                                                std::thread::id* finishedOn) {
        auto r = co_await client.async_request(target, http_method::GET, marlode::req_context<std::string>{});
        if (finishedOn != nullptr) {
            *finishedOn = std::this_thread::get_id();
        }
        co_return r;
    }
    // A fresh client with an open, idle connection.
    void openConnection() {
        client_ = std::make_unique<coro_http_client>(loop()->context().get_executor());
        auto r = fetch("/open");
        ASSERT_FALSE(r.net_error) << r.net_error.message();
        ASSERT_FALSE(client_->has_closed());
    }

    static inline std::unique_ptr<EmulatorProcess> emulator_;
    static inline std::string startError_;
    std::unique_ptr<coro_http_client> client_;
};

namespace {

struct FramingCase {
    std::string name;
    std::string raw;
    std::string body;
    bool closedAfter;
};

std::vector<FramingCase> framingCases() {
    return {
        {"close-delimited body", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil the end", "until the end", true},
        {"close-delimited without connection header", "HTTP/1.1 200 OK\r\n\r\nrest", "rest", true},
        {"capital chunked with trailers",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n5\r\nhello\r\n0\r\nX-T: 1\r\n\r\n", "hello", false},
        {"chunk extensions", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;e=1\r\nabc\r\n0\r\n\r\n", "abc",
         false},
        {"interim answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", "ok",
         false},
        {"HTTP/1.0 closes", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc", "abc", true},
        {"bytes after the body", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokEXTRA", "ok", true},
        {"multipart",
         "HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed; boundary=--b\r\n\r\n"
         "----b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nAAA\r\n----b\r\n\r\nBB\r\n----b--\r\n",
         "AAABB", false},
        {"no content on 204", "HTTP/1.1 204 No Content\r\n\r\n", "", false},
        {"chunked, then the server closes",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n5\r\nhello\r\n0\r\n\r\n", "hello",
         true},
    };
}

}  // namespace

TEST_F(CoroHttpFaults, FramingOfOddButValidAnswers) {
    for (const auto& c : framingCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(emulator_->reset());
        rawAnswer("/odd", c.raw);
        client_ = std::make_unique<coro_http_client>(loop()->context().get_executor());
        auto r = fetch("/odd");
        ASSERT_FALSE(r.net_error) << r.net_error.message();
        EXPECT_EQ(c.body, r.body);
        if (c.closedAfter) {
            EXPECT_TRUE(client_->has_closed());
        }
    }
}

TEST_F(CoroHttpFaults, ChunkedAnswerThatClosesLeavesNoStaleConnection) {
    rawAnswer("/closing",
              "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n2\r\nok\r\n0\r\n\r\n");
    auto first = fetch("/closing");
    ASSERT_FALSE(first.net_error) << first.net_error.message();
    EXPECT_EQ("ok", first.body);
    // The next request on the same client connects afresh instead of writing into the
    // connection the server closed.
    auto next = fetch("/next");
    EXPECT_FALSE(next.net_error) << next.net_error.message();
    EXPECT_EQ(200, next.status);
}

namespace {

struct BrokenCase {
    std::string name;
    std::string raw;
    std::error_code error;
};

std::vector<BrokenCase> brokenCases() {
    return {
        {"body shorter than announced", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", asio::error::eof},
        {"oversized head", "HTTP/1.1 200 OK\r\nX-Big: " + std::string(70000, 'a') + "\r\n\r\n",
         marlode::make_error_code(marlode::head_fault::head_too_large)},
        {"unparsable head", "HTTP/1.1 20x OK\r\n\r\n", marlode::make_error_code(marlode::head_fault::status_line)},
        // The body is framed by one final chunked coding or by its length, never by another
        // coding the request did not ask for.
        {"coding list ending in chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity, chunked\r\n\r\n3;e=1\r\nabc\r\n0\r\n\r\n",
         marlode::make_error_code(marlode::head_fault::transfer_coding)},
        {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n",
         std::make_error_code(std::errc::invalid_argument)},
        {"chunk not followed by CRLF", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcXY0\r\n\r\n",
         std::make_error_code(std::errc::protocol_error)},
        {"multipart boundary without dashes",
         "HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed; boundary=b\r\nContent-Length: 5\r\n\r\nxxxxx",
         std::make_error_code(std::errc::protocol_error)},
        {"disagreeing lengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab",
         marlode::make_error_code(marlode::head_fault::content_length)},
        // Refused by its first line, not read on to the peer's close.
        {"bare LF head", "HTTP/1.1 200 OK\nContent-Length: 0\n\n",
         marlode::make_error_code(marlode::head_fault::field_line)},
    };
}

}  // namespace

TEST_F(CoroHttpFaults, BrokenAnswersFailTheRequestAndCloseTheConnection) {
    for (const auto& c : brokenCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(emulator_->reset());
        rawAnswer("/bad", c.raw);
        auto r = fetch("/bad");
        EXPECT_EQ(c.error, r.net_error) << r.net_error.message();
        EXPECT_EQ(404, r.status);
        EXPECT_TRUE(client_->has_closed());
    }
}

TEST_F(CoroHttpFaults, ResetsBeforeAndAfterTheAnswer) {
    ASSERT_TRUE(emulator_->addFault(R"({"path": "/rst", "drop": true, "reset": true})"));
    auto before = fetch("/rst");
    EXPECT_TRUE(before.net_error);
    EXPECT_EQ(404, before.status);
    EXPECT_TRUE(client_->has_closed());

    ASSERT_TRUE(emulator_->addFault(R"({"path": "/after", "status": 200, "body": "ok", "reset": true})"));
    auto answered = fetch("/after");
    ASSERT_FALSE(answered.net_error);
    EXPECT_EQ("ok", answered.body);
    // The answer allowed keep-alive, but the peer reset the connection meanwhile: the
    // next request on it fails, and the one after connects afresh.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto stale = get(*client_, "/x");
    EXPECT_TRUE(stale.net_error);
    EXPECT_TRUE(client_->has_closed());
    auto fresh = fetch("/x");
    EXPECT_FALSE(fresh.net_error);
    EXPECT_EQ(200, fresh.status);
}

TEST_F(CoroHttpFaults, StalledPeerRunsIntoTheRequestTimer) {
    ASSERT_TRUE(emulator_->addFault(R"({"path": "/slow", "delay": 4})"));
    client_->set_request_timeout(std::chrono::milliseconds(200));
    auto start = std::chrono::steady_clock::now();
    auto r = fetch("/slow");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(marlode::make_error_code(marlode::http_errc::request_timeout), r.net_error);
    EXPECT_EQ("Request timeout", r.net_error.message());
    EXPECT_EQ(404, r.status);
    EXPECT_TRUE(client_->has_closed());
}

// A synchronous caller on an open connection writes, waits and reads on its own thread
// (no event loop hands the request back and forth), and every answer comes out as it does
// on the event loop, timer included.
TEST_F(CoroHttpFaults, SynchronousCallerOnAnOpenConnection) {
    openConnection();
    std::thread::id finishedOn;
    auto r = fetchHere("/plain", &finishedOn);
    ASSERT_FALSE(r.net_error) << r.net_error.message();
    EXPECT_EQ(200, r.status);
    EXPECT_EQ(std::this_thread::get_id(), finishedOn);

    for (const auto& c : framingCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(emulator_->reset());
        openConnection();
        rawAnswer("/odd", c.raw);
        auto answer = fetchHere("/odd", &finishedOn);
        ASSERT_FALSE(answer.net_error) << answer.net_error.message();
        EXPECT_EQ(c.body, answer.body);
        EXPECT_EQ(c.closedAfter, client_->has_closed());
        EXPECT_EQ(std::this_thread::get_id(), finishedOn);
    }
    for (const auto& c : brokenCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(emulator_->reset());
        openConnection();
        rawAnswer("/bad", c.raw);
        auto answer = fetchHere("/bad");
        EXPECT_EQ(c.error, answer.net_error) << answer.net_error.message();
        EXPECT_EQ(404, answer.status);
        EXPECT_TRUE(client_->has_closed());
    }

    ASSERT_TRUE(emulator_->reset());
    openConnection();
    ASSERT_TRUE(emulator_->addFault(R"({"path": "/slow", "delay": 4})"));
    client_->set_request_timeout(std::chrono::milliseconds(200));
    auto start = std::chrono::steady_clock::now();
    auto slow = fetchHere("/slow", &finishedOn);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(marlode::make_error_code(marlode::http_errc::request_timeout), slow.net_error);
    EXPECT_EQ(404, slow.status);
    EXPECT_TRUE(client_->has_closed());
    // The next request connects afresh.
    auto fresh = fetchHere("/x");
    EXPECT_FALSE(fresh.net_error) << fresh.net_error.message();
    EXPECT_EQ(200, fresh.status);
}

namespace {

// How often the kernel has switched the thread out (voluntarily or not), from /proc.
long faultTestThreadSwitches(pid_t tid) {
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    long total = 0;
    std::string line;
    while (std::getline(status, line)) {
        for (const char* field : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
            if (line.rfind(field, 0) == 0) {
                total += std::stol(line.substr(std::strlen(field)));
            }
        }
    }
    return total;
}

}  // namespace

// Requests that a synchronous caller makes one after another on a kept connection leave
// the client's event loop asleep: its thread is not woken by the answers arriving on the
// connection (a thread switch or two per request). The connection still serves a request
// made on the loop in between, and goes on being kept.
TEST_F(CoroHttpFaults, SynchronousCallerOnAKeptConnectionLeavesTheLoopAsleep) {
    openConnection();
    std::promise<pid_t> loopThread;
    asio::post(loop()->context(), [&] { loopThread.set_value(::gettid()); });
    const pid_t tid = loopThread.get_future().get();
    ASSERT_FALSE(fetchHere("/warm").net_error);

    constexpr int kRequests = 40;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const long before = faultTestThreadSwitches(tid);
        for (int i = 0; i < kRequests; ++i) {
            auto r = fetchHere("/kept");
            ASSERT_FALSE(r.net_error) << r.net_error.message();
            ASSERT_EQ(200, r.status);
            ASSERT_FALSE(client_->has_closed());
        }
        const long woken = faultTestThreadSwitches(tid) - before;
        // Two for the tail of the work before (the loop's last sleep may come late).
        EXPECT_LE(woken, 2) << "the event loop woke " << woken << " times for " << kRequests << " requests";

        // The same connection, used from the loop in between.
        auto onLoop = fetch("/on-loop");
        ASSERT_FALSE(onLoop.net_error) << onLoop.net_error.message();
        ASSERT_EQ(200, onLoop.status);
        ASSERT_FALSE(client_->has_closed());
    }
}

namespace {

fluxcoro::coro::Lazy<marlode::resp_data> putTask(coro_http_client& client, std::string target, std::string body,
                                                 std::thread::id* finishedOn) {
    marlode::req_context<std::string> ctx(req_content_type::text, "", std::move(body));
    auto r = co_await client.async_request(target, http_method::PUT, std::move(ctx));
    *finishedOn = std::this_thread::get_id();
    co_return r;
}

// Reads one request head and the body its Content-Length announces.
std::string readRequest(asio::ip::tcp::socket& s, asio::streambuf& buf, std::error_code& ec) {
    const std::size_t headEnd = asio::read_until(s, buf, "\r\n\r\n", ec);
    if (ec) {
        return {};
    }
    std::string head(asio::buffers_begin(buf.data()), asio::buffers_begin(buf.data()) + headEnd);
    buf.consume(headEnd);
    std::size_t length = 0;
    if (auto at = head.find("Content-Length: "); at != std::string::npos) {
        length = std::stoul(head.substr(at + 16));
    }
    if (buf.size() < length) {
        asio::read(s, buf, asio::transfer_exactly(length - buf.size()), ec);
    }
    std::string body(asio::buffers_begin(buf.data()), asio::buffers_begin(buf.data()) + std::min(length, buf.size()));
    buf.consume(body.size());
    return body;
}

}  // namespace

// A body larger than the socket takes at once is written on the caller's thread in
// pieces, each piece after the last; a peer that stops reading runs the write into the
// request's deadline, and the connection is not kept.
TEST_F(CoroHttpFaults, SynchronousCallerWritesLargeBodiesAndTimesOutOnAStalledReader) {
    std::string large(8u << 20, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    }
    std::string received;
    coro_test::LoopbackPeer peer;
    peer.serve([&](asio::ip::tcp::socket& s) {
        asio::streambuf buf;
        std::error_code ec;
        const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
        readRequest(s, buf, ec);
        asio::write(s, asio::buffer(ok), ec);
        // Late to read: the caller's writes fill the socket and must wait for room.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        received = readRequest(s, buf, ec);
        asio::write(s, asio::buffer(ok), ec);
        // Then never reads again until well after the caller has given up.
        std::this_thread::sleep_for(std::chrono::seconds(4));
    });
    const std::string target = "http://127.0.0.1:" + std::to_string(peer.endpoint().port()) + "/put";
    ASSERT_FALSE(get(*client_, target).net_error);
    ASSERT_FALSE(client_->has_closed());

    std::thread::id finishedOn;
    auto r = coro_io::sync_call(putTask(*client_, "/put", large, &finishedOn));
    ASSERT_FALSE(r.net_error) << r.net_error.message();
    EXPECT_EQ(200, r.status);
    EXPECT_EQ(std::this_thread::get_id(), finishedOn);
    EXPECT_TRUE(received == large) << "the peer received " << received.size() << " bytes";
    ASSERT_FALSE(client_->has_closed());

    client_->set_request_timeout(std::chrono::milliseconds(300));
    // The body is made before the clock starts: filling 64 MiB of fresh pages takes seconds
    // on a loaded machine and is no part of the request.
    std::string huge(64u << 20, 'x');
    const auto start = std::chrono::steady_clock::now();
    auto stalled = coro_io::sync_call(putTask(*client_, "/put", std::move(huge), &finishedOn));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(marlode::make_error_code(marlode::http_errc::request_timeout), stalled.net_error);
    EXPECT_EQ(404, stalled.status);
    EXPECT_TRUE(client_->has_closed());
    peer.join();
}

// Requests that a synchronous caller runs side by side (each one can be cancelled) still
// overlap: the caller's thread does not wait out the first before the second starts.
TEST_F(CoroHttpFaults, SynchronousCallerRunningRequestsSideBySideKeepsThemOverlapping) {
    openConnection();
    auto other = std::make_unique<coro_http_client>(loop()->context().get_executor());
    ASSERT_FALSE(get(*other, url("/open")).net_error);
    ASSERT_TRUE(emulator_->addFault(R"({"path": "/slow", "delay": 3.0, "count": 2})"));
    std::vector<fluxcoro::coro::Lazy<marlode::resp_data>> both;
    both.push_back(requestTask(*client_, url("/slow"), nullptr));
    both.push_back(requestTask(*other, url("/slow"), nullptr));
    const auto start = std::chrono::steady_clock::now();
    auto results = coro_io::sync_call(fluxcoro::coro::collectAll(std::move(both)));
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(2u, results.size());
    for (auto& r : results) {
        EXPECT_FALSE(r.value().net_error) << r.value().net_error.message();
        EXPECT_EQ(200, r.value().status);
    }
    EXPECT_LT(took, std::chrono::seconds(5));  // one after the other takes 6 s
}

namespace {

struct PiecesCase {
    std::string name;
    std::vector<std::string> pieces;  // sent apart, with a pause before each
    bool closes;                      // the peer closes after the last piece
    std::error_code error;
};

}  // namespace

// A synchronous caller's first read of an answer waits before it reads. The answer may then
// come in pieces, each read as it comes, or stop short with the connection closed; a kept
// connection then serves the next request the same way.
TEST_F(CoroHttpFaults, SynchronousCallerReadsAnswersInPiecesAndStopsAtAClose) {
    const std::vector<PiecesCase> cases = {
        {"head and body in pieces", {"HTTP/1.1 200 OK\r\nContent-Le", "ngth: 5\r\n", "\r\nhe", "llo"}, false, {}},
        {"chunked in pieces",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "5\r\nhel", "lo\r\n0\r\n", "\r\n"},
         false,
         {}},
        {"closed before any byte", {}, true, asio::error::eof},
        {"closed inside the head", {"HTTP/1.1 200 OK\r\n", "Content-"}, true, asio::error::eof},
        {"closed inside the body", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", "hel"}, true, asio::error::eof},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        coro_test::LoopbackPeer peer;
        const int answers = c.closes ? 1 : 2;
        peer.serve([&](asio::ip::tcp::socket& s) {
            asio::streambuf request;
            std::error_code ec;
            asio::read_until(s, request, "\r\n\r\n", ec);
            request.consume(request.size());
            asio::write(s, asio::buffer(std::string("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")), ec);
            for (int i = 0; i < answers && !ec; ++i) {
                asio::read_until(s, request, "\r\n\r\n", ec);
                request.consume(request.size());
                for (const auto& piece : c.pieces) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    asio::write(s, asio::buffer(piece), ec);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            s.close(ec);
        });
        const std::string base = "http://127.0.0.1:" + std::to_string(peer.endpoint().port());
        client_ = std::make_unique<coro_http_client>(loop()->context().get_executor());
        auto opened = get(*client_, base + "/open");
        ASSERT_FALSE(opened.net_error) << opened.net_error.message();
        for (int i = 0; i < answers; ++i) {
            std::thread::id finishedOn;
            auto r = coro_io::sync_call(requestTask(*client_, base + "/case", &finishedOn));
            EXPECT_EQ(std::this_thread::get_id(), finishedOn) << "request " << i;
            EXPECT_EQ(c.error, r.net_error) << "request " << i << ": " << r.net_error.message();
            if (c.error) {
                EXPECT_EQ(404, r.status);
                EXPECT_TRUE(client_->has_closed());
            } else {
                EXPECT_EQ(200, r.status) << "request " << i;
                EXPECT_EQ("hello", r.body) << "request " << i;
                EXPECT_FALSE(client_->has_closed()) << "request " << i;
            }
        }
        client_.reset();
        peer.join();
    }
}

TEST_F(CoroHttpFaults, RefusedPortAndUnparsableUrl) {
    int port = coro_test::LoopbackPeer().endpoint().port();  // closed again at once
    auto refused = get(*client_, "http://127.0.0.1:" + std::to_string(port) + "/");
    EXPECT_EQ(asio::error::connection_refused, refused.net_error);
    EXPECT_EQ(404, refused.status);

    auto bad = get(*client_, "http://h/a b");
    EXPECT_EQ(std::errc::protocol_error, bad.net_error);
    EXPECT_EQ(404, bad.status);
}

TEST_F(CoroHttpFaults, HeadersOnTheWire) {
    // Header injection is refused before anything is sent.
    auto injected = get(*client_, url("/h"), {{"X-Meta", "a\r\nX-Evil: 1"}});
    EXPECT_EQ(std::errc::invalid_argument, injected.net_error);
    client_->add_header("Bad Name", "v");
    auto badName = fetch("/h");
    EXPECT_EQ(std::errc::invalid_argument, badName.net_error);
    EXPECT_TRUE(client_->request_headers().empty());  // gone after the failed request
    EXPECT_TRUE(emulator_->journal().empty()) << emulator_->journal().describe();

    client_->add_header("X-Once", "1");
    ASSERT_FALSE(fetch("/h").net_error);
    ASSERT_FALSE(get(*client_, "/h2").net_error);
    const auto journal = emulator_->journal();
    ASSERT_EQ(2u, journal.size()) << journal.describe();
    // A non-default port goes with the host; client headers apply to one request only.
    EXPECT_EQ(journal[0].header("host"), emulator_->endpoint());
    EXPECT_EQ(1u, journal.countHeader("x-once"));
    EXPECT_EQ(journal[0].header("x-once"), "1");
}

// The connection keeps the text of the last URL and head and writes the next request over
// them: each request on a kept connection carries its own target and headers only, whether
// the one before was longer or shorter, had a body or not, or named its target alone.
TEST_F(CoroHttpFaults, EachRequestOnAKeptConnectionSendsItsOwnTargetAndHeaders) {
    struct Step {
        std::string target;  // a path: sent as a whole URL unless relative
        bool relative;
        std::unordered_map<std::string, std::string> headers;
        std::string body;
    };
    const std::string longValue(200, 'a');
    const Step steps[] = {
        {"/first/" + std::string(300, 'p') + "?q=" + std::string(100, 'v'),
         false,
         {{"X-A", longValue}, {"X-B", "b"}, {"X-Long-Header-Name-Of-Its-Own", "1"}},
         "payload"},
        {"/s", false, {}, ""},
        {"/r?x=1", true, {{"X-C", ""}}, ""},
        {"/third/" + std::string(40, 't'), false, {{"x-a", "2"}}, ""},
        {"/t", true, {}, "b"},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const auto& step = steps[i];
        SCOPED_TRACE("request " + std::to_string(i));
        const auto method = step.body.empty() ? http_method::GET : http_method::POST;
        auto r = runOnClient(
            *client_, client_->async_request(step.relative ? step.target : url(step.target), method,
                                             marlode::req_context<std::string>{req_content_type::none, "", step.body},
                                             step.headers));
        ASSERT_FALSE(r.net_error) << r.net_error.message();
        ASSERT_FALSE(client_->has_closed());
        const auto journal = emulator_->journal();
        ASSERT_EQ(i + 1, journal.size()) << journal.describe();
        const auto& got = journal[i];
        EXPECT_EQ(got.method, step.body.empty() ? "GET" : "POST");
        EXPECT_EQ(got.path, step.target);
        EXPECT_EQ(got.bodySize, static_cast<int64_t>(step.body.size()));
        std::string names;
        for (const auto& [name, value] : got.headers) names += name + "=" + value + "; ";
        // The request's own (or the client's Host when it names none), Connection and a length
        // for a body: nothing else.
        const size_t expected = 1 + (step.headers.empty() ? 1 : step.headers.size()) + (step.body.empty() ? 0 : 1);
        EXPECT_EQ(got.headers.size(), expected) << names;
        for (const auto& [name, value] : step.headers) {
            std::string lower = name;
            for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_EQ(got.header(lower), value) << name;
        }
    }
}

TEST_F(CoroHttpFaults, PlainProxyGetsAbsoluteFormAndItsCredentials) {
    marlode::coro_http_client::config conf;
    conf.proxy_host = "127.0.0.1";
    conf.proxy_port = std::to_string(emulator_->port());
    conf.proxy_user = "pu";
    conf.proxy_password = "pw";
    ASSERT_TRUE(client_->init_config(conf));
    auto r = get(*client_, "http://origin.test:8080/a?q=1");
    ASSERT_FALSE(r.net_error) << r.net_error.message();
    const auto journal = emulator_->journal();
    const auto proxied = journal.withPath("http://origin.test:8080/a?q=1");
    ASSERT_EQ(1u, proxied.size()) << journal.describe();
    EXPECT_EQ(proxied[0].header("proxy-authorization"), "Basic " + marlode::base64_encode("pu:pw"));

    // https through a proxy asks for a tunnel; a proxy that refuses it fails the connect.
    auto tunnelClient = std::make_unique<coro_http_client>(loop()->context().get_executor());
    ASSERT_TRUE(tunnelClient->init_config(conf));
    auto tls = get(*tunnelClient, "https://origin.test/a");
    EXPECT_TRUE(tls.net_error);
    EXPECT_EQ(404, tls.status);
}

TEST_F(CoroHttpFaults, ChunkedUploadBytesOnTheWire) {
    struct Case {
        std::string content;
        std::string wire;
    };
    const Case cases[] = {{"abc", "3\r\nabc\r\n0\r\n\r\n"}, {"", "0\r\n\r\n"}};
    for (const auto& c : cases) {
        char tmpl[] = "/tmp/coro_http_chunk_XXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_EQ(static_cast<ssize_t>(c.content.size()), ::write(fd, c.content.data(), c.content.size()));
        ::close(fd);
        coro_test::LoopbackPeer peer;
        std::string received;
        peer.serve([&](asio::ip::tcp::socket& s) {
            asio::streambuf buf;
            std::error_code ec;
            asio::read_until(s, buf, "0\r\n\r\n", ec);
            received.assign(asio::buffers_begin(buf.data()), asio::buffers_end(buf.data()));
            asio::write(s, asio::buffer(std::string("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")), ec);
        });
        auto client = std::make_unique<coro_http_client>(loop()->context().get_executor());
        std::string target = "http://127.0.0.1:" + std::to_string(peer.endpoint().port()) + "/u";
        auto r = runOnClient(*client,
                             client->async_upload_chunked(target, http_method::PUT, tmpl, req_content_type::text, {}));
        peer.join();
        ::unlink(tmpl);
        ASSERT_FALSE(r.net_error) << r.net_error.message();
        auto body = received.substr(received.find("\r\n\r\n") + 4);
        EXPECT_EQ(c.wire, body);
        EXPECT_NE(std::string::npos, received.find("Transfer-Encoding: chunked\r\n"));
        EXPECT_NE(std::string::npos, received.find("Content-Type: text/plain\r\n"));
        EXPECT_EQ(std::string::npos, received.find("Content-Length"));
    }
}
