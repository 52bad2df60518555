/*
 * Runs the coroutine connect, resolve, read, write, TLS, sendfile and file calls against loopback
 * connections and temporary files, and checks the error code and byte count that come back. In the
 * socket tests a LoopbackPeer runs a blocking lambda as the server while the test thread drives
 * the client through syncAwait. Promises and futures tie the two sides together: a peer waits on
 * one before it sends or ends, or hands back through one what it received. The lambdas use the
 * test's locals by reference, so a test lets its peer finish, by closing the socket or setting the
 * awaited promise, and then joins it.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <asio/ssl.hpp>
#include <asio/write.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "coroutine/coro_io/coro_file.h"
#include "coroutine/coro_io/sendfile.h"
#include "coroutine/coro_io/socket_io.h"
#include "coroutine/tests/CoroIoTestSupport.h"
#include "testing/cpp/ScratchDir.h"
#include "testing/cpp/TestCertificates.h"

using namespace std::chrono_literals;
using coro_test::DelayedCancel;
using coro_test::LoopbackPeer;
using coro_test::syncAwaitWithSignal;
using fluxcoro::Signal;
using fluxcoro::SignalType;
using fluxcoro::coro::Lazy;
using fluxcoro::coro::syncAwait;
using tcp = asio::ip::tcp;

namespace {

// Copies the readable bytes without consuming them, so a test can look at the buffer between reads
// and leave its state unchanged.
std::string streambufText(asio::streambuf& b) {
    return std::string(asio::buffers_begin(b.data()), asio::buffers_end(b.data()));
}

// A CA and a server certificate for "localhost" and 127.0.0.1, made once per run.
struct TestCertificates {
    // Initialised before the constructor body runs, so the directory path is ready when the
    // certificates are written into it.
    wirax::testing::ScratchDir dir{"coro_io_tls"};
    std::string caFile() const { return dir / "ca.pem"; }
    std::string certFile() const { return dir / "server.pem"; }
    std::string keyFile() const { return dir / "server.key"; }

    // Removed with the directory when the test program ends.
    static const TestCertificates& get() {
        // A function-local static is built on the first call, even with several threads calling.
        // If the constructor throws, the static stays unbuilt and the next call tries again.
        static const TestCertificates certs;
        return certs;
    }

private:
    TestCertificates() {
        // The helper reports failure as a non-empty string. Throwing here stops a TLS test at the
        // setup instead of letting it fail later with a puzzling handshake error.
        if (auto error = wirax::testing::makeTestCertificates(dir.path(), "DNS:localhost,IP:127.0.0.1");
            !error.empty()) {
            throw std::runtime_error(error);
        }
    }
};

std::filesystem::path writeTempFile(const std::string& content) {
    // Has to be a writable array: mkstemp replaces the X characters in place, and the same array
    // is then returned as the path. The caller removes the file.
    char tmpl[] = "/tmp/coro_io_file_XXXXXX";
    int fd = mkstemp(tmpl);
    EXPECT_EQ(static_cast<ssize_t>(content.size()), ::write(fd, content.data(), content.size()));
    ::close(fd);
    return tmpl;
}

// Makes text in which lost, repeated or reordered blocks show up. 7i mod 26 alone would repeat
// every 26 bytes; the i / 251 term moves the letters on by one after each 251 bytes. Index 250
// gives 1750 % 26 = 8, 'i', and index 251 gives (1757 + 1) % 26 = 16, 'q', where the plain pattern
// would give 'p'. The whole sequence repeats only after 251 * 26 = 6526 bytes.
std::string patternBytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    }
    return s;
}

}  // namespace

class CoroIoSocket : public coro_test::PoolFixture {
protected:
    coro_io::tcp_socket newSocket() {
        return coro_io::tcp_socket(asio::any_io_executor(loop(0)->context().get_executor()));
    }

    // A socket connected to the peer (which must already be serving).
    coro_io::tcp_socket connectTo(const LoopbackPeer& peer) {
        auto socket = newSocket();
        std::vector<tcp::endpoint> endpoints{peer.endpoint()};
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so
        // cannot be used in a function that returns a socket.
        EXPECT_FALSE(syncAwait(coro_io::async_connect(socket, endpoints)));
        return socket;
    }
};

TEST_F(CoroIoSocket, DelimiterAndExactReads) {
    LoopbackPeer peer;
    std::promise<void> sendMore;
    auto more = sendMore.get_future();
    peer.serve([&](tcp::socket& s) {
        // The "\r\n" delimiter is cut in two, with a pause between the parts, so the first
        // read_until has to match it across two arrivals.
        asio::write(s, asio::buffer(std::string("ab\r")));
        std::this_thread::sleep_for(20ms);
        asio::write(s, asio::buffer(std::string("\ncd\r\nrest")));
        // Holds back the next bytes until the client has checked "rest". Without this gate an
        // earlier read could pull "XYZ" into the buffer too, and the later counts would not hold.
        more.wait();
        asio::write(s, asio::buffer(std::string("XYZ12345")));
        std::this_thread::sleep_for(20ms);
        asio::write(s, asio::buffer(std::string("tail")));
    });
    auto socket = connectTo(peer);
    asio::streambuf buf;

    auto [ec1, n1] = syncAwait(coro_io::async_read_until(socket, buf, "\r\n"));  // split across reads
    EXPECT_FALSE(ec1);
    // The count includes the delimiter: "ab\r\n" is 4 bytes. Consuming exactly that many leaves
    // the buffer at the start of the next line.
    EXPECT_EQ(4u, n1);
    buf.consume(n1);
    // "cd\r\n" arrived with the first line: found without reading.
    while (streambufText(buf).find("rest") == std::string::npos) {
        // Asks for one more byte per round until "rest" is buffered in full. The exact read of 3
        // further down then starts at "XYZ" and not somewhere inside "rest".
        auto [e, n] = syncAwait(coro_io::async_read(socket, buf, 1));
        ASSERT_FALSE(e);
    }
    auto [ec2, n2] = syncAwait(coro_io::async_read_until(socket, buf, "\r\n"));
    EXPECT_FALSE(ec2);
    EXPECT_EQ(4u, n2);
    buf.consume(n2);
    EXPECT_EQ("rest", streambufText(buf));

    // The peer is still waiting for sendMore, so no data can arrive here. A zero-byte read that
    // waited for the socket would hang.
    EXPECT_EQ(coro_io::io_result(std::error_code(), 0), syncAwait(coro_io::async_read(socket, buf, 0)));
    sendMore.set_value();
    auto [ec3, n3] = syncAwait(coro_io::async_read(socket, buf, 3));  // three new bytes after the old ones
    EXPECT_FALSE(ec3);
    EXPECT_EQ(3u, n3);
    EXPECT_EQ("restXYZ", streambufText(buf));

    char small[2];
    asio::mutable_buffers_1 region(small, sizeof small);
    // The smaller of region size and count wins: 2 bytes are taken, and "345" stays in the stream
    // for the next read.
    auto [ec4, n4] = syncAwait(coro_io::async_read(socket, region, 5));  // region smaller than the count
    EXPECT_FALSE(ec4);
    EXPECT_EQ(2u, n4);
    EXPECT_EQ("12", std::string(small, 2));

    // The peer closes after "345tail": an exact read of 10 ends with eof and the partial count.
    char rest[10];
    asio::mutable_buffers_1 restRegion(rest, sizeof rest);
    auto [ec5, n5] = syncAwait(coro_io::async_read(socket, restRegion, 10));
    EXPECT_EQ(asio::error::eof, ec5);
    EXPECT_EQ(7u, n5);
    EXPECT_EQ("345tail", std::string(rest, 7));
    peer.join();
}

TEST_F(CoroIoSocket, WritesAllBytesAndReportsResetPeers) {
    LoopbackPeer peer;
    std::promise<std::string> received;
    peer.serve([&](tcp::socket& s) {
        std::string all(11, '\0');
        asio::read(s, asio::buffer(all));
        received.set_value(all);
        // Linger with a zero timeout makes close() drop the connection with a reset instead of the
        // normal shutdown. The 11 bytes have been read and handed over by then.
        s.set_option(asio::socket_base::linger(true, 0));  // close with a reset
        s.close();
    });
    auto socket = connectTo(peer);
    // An empty buffer list and a single zero-length buffer both have to succeed with 0 bytes.
    EXPECT_EQ(coro_io::io_result(std::error_code(), 0),
              syncAwait(coro_io::async_write(socket, std::vector<asio::const_buffer>{})));
    EXPECT_EQ(coro_io::io_result(std::error_code(), 0), syncAwait(coro_io::async_write(socket, asio::buffer("", 0))));
    std::string a = "hello", b = " ", c = "world";
    // Three separate buffers go out as one write in list order, 5 + 1 + 5 = 11 bytes. The strings
    // are locals because the buffers only point at them.
    auto [ec, n] = syncAwait(coro_io::async_write(
        socket, std::vector<asio::const_buffer>{asio::buffer(a), asio::buffer(b), asio::buffer(c)}));
    EXPECT_FALSE(ec);
    EXPECT_EQ(11u, n);
    EXPECT_EQ("hello world", received.get_future().get());
    // Joined before the failing writes below, so the peer has already closed its socket when they
    // start.
    peer.join();

    // Writing into a reset connection gives an error code, and no SIGPIPE ends the process.
    std::string big(1 << 20, 'x');
    std::error_code last;
    // A write may still succeed before the reset is noticed, so up to 50 writes of 1 MiB are tried
    // and the first error ends the loop. That error may be the reset itself or a broken pipe, and
    // both are accepted.
    for (int i = 0; i < 50 && !last; ++i) {
        last = syncAwait(coro_io::async_write(socket, asio::buffer(big))).first;
    }
    EXPECT_TRUE(last == asio::error::connection_reset || last == asio::error::broken_pipe) << last.message();
}

// A thread that waits for its own exchange writes the request itself and goes on to the
// read on its own thread: the write's completion is never handed to the event loop's thread
// (counted per exchange by the thread the task resumes on). How often that thread sleeps is
// left to coro_http_bench, which reports context switches per call: the count depends on the
// scheduler and rose past any fixed bound on a loaded machine. A large write that the
// socket cannot take at once still completes through the event loop, whole.
TEST_F(CoroIoSocket, WritesTheSocketTakesAtOnceStayOnTheWaitingThread) {
    constexpr int kRounds = 200;
    // 8 MiB, meant to be more than the socket accepts in one go, so that this write has to wait
    // for the peer to read.
    const std::string big = patternBytes(8 << 20);
    LoopbackPeer peer;
    std::promise<std::string> bigReceived;
    peer.serve([&](tcp::socket& s) {
        char ping[4];
        for (int i = 0; i < kRounds; ++i) {
            asio::read(s, asio::buffer(ping));
            asio::write(s, asio::buffer(ping));
        }
        std::string all(big.size(), '\0');
        asio::read(s, asio::buffer(all));
        bigReceived.set_value(std::move(all));
    });
    auto socket = connectTo(peer);
    // The thread id is taken after co_await, so it names the thread the coroutine resumed on. The
    // lambda is kept in a named variable because the coroutine reaches its captures through the
    // closure object, which must outlive it.
    const auto writeThenGoOn = [&](asio::const_buffers_1 data) -> Lazy<std::pair<coro_io::io_result, std::thread::id>> {
        auto result = co_await coro_io::async_write(socket, data);
        co_return std::make_pair(result, std::this_thread::get_id());
    };
    int handedOff = 0;
    char pong[4];
    for (int i = 0; i < kRounds; ++i) {
        const auto [written, where] = syncAwait(writeThenGoOn(asio::buffer("ping", 4)));
        ASSERT_EQ(coro_io::io_result(std::error_code(), 4), written);
        // Compares the resuming thread with the one blocked in syncAwait and counts the rounds
        // where they differ. Only the write is counted; the read after it may have to wait for the
        // peer's answer.
        handedOff += where == std::this_thread::get_id() ? 0 : 1;
        asio::mutable_buffers_1 region(pong, sizeof pong);
        auto [ec, n] = syncAwait(coro_io::async_read(socket, region, 4));
        ASSERT_FALSE(ec);
        ASSERT_EQ("ping", std::string(pong, 4));
    }
    EXPECT_EQ(handedOff, 0) << "of " << kRounds << " exchanges, the write completed on the event loop's thread";

    // The resuming thread is not checked here, since a write that has to wait may finish on either
    // thread. What matters is the full count and unchanged content.
    const auto [written, where] = syncAwait(writeThenGoOn(asio::buffer(big)));
    EXPECT_EQ(coro_io::io_result(std::error_code(), big.size()), written);
    EXPECT_TRUE(bigReceived.get_future().get() == big);
    peer.join();
}

TEST_F(CoroIoSocket, CancellationOfReadsAndWrites) {
    LoopbackPeer peer;
    std::promise<void> finish;
    auto finished = finish.get_future();
    peer.serve([&](tcp::socket& s) {
        // Keeps the connection silent while the cancellations are tested. Data arriving earlier
        // would let a read complete instead of being cancelled.
        finished.wait();
        asio::write(s, asio::buffer(std::string("late")));
    });
    auto socket = connectTo(peer);
    char data[4] = {'-', '-', '-', '-'};
    asio::mutable_buffers_1 region(data, sizeof data);

    // Already cancelled: nothing starts, generic operation_canceled, 0 bytes.
    auto pre = Signal::create();
    pre->raise(SignalType::Cancel);
    auto [ec0, n0] = syncAwaitWithSignal(coro_io::async_read(socket, region, 4), *pre);
    // Error codes compare by category as well as value. A signal raised beforehand gives the
    // generic category's code, while a read cancelled in progress gives asio's operation_aborted,
    // so these two checks tell the two paths apart.
    EXPECT_EQ(std::make_error_code(std::errc::operation_canceled), ec0);
    EXPECT_EQ(0u, n0);

    // Cancelled while waiting for data.
    auto signal = Signal::create();
    {
        // Set up before the read, because syncAwaitWithSignal blocks this thread and the cancel
        // has to come while it waits.
        DelayedCancel cancel(signal, 30ms);
        auto [ec, n] = syncAwaitWithSignal(coro_io::async_read(socket, region, 4), *signal);
        EXPECT_EQ(asio::error::operation_aborted, ec);
        EXPECT_EQ(0u, n);
    }
    // The cancelled read left the caller's buffer alone; the data now goes to a new read.
    finish.set_value();
    EXPECT_EQ("----", std::string(data, 4));
    // Would hang or come up short if the cancelled read were still active and took the 4 bytes.
    auto [ec2, n2] = syncAwait(coro_io::async_read(socket, region, 4));
    EXPECT_FALSE(ec2);
    EXPECT_EQ("late", std::string(data, 4));
    peer.join();

    // A cancel after the socket was closed neither throws nor blocks.
    socket.close();
    auto afterClose = Signal::create();
    {
        DelayedCancel cancel(afterClose, 1ms);
        auto [ec3, n3] = syncAwaitWithSignal(coro_io::async_read(socket, region, 4), *afterClose);
        // Only the presence of an error is required. The read on the closed socket and the cancel
        // after 1 ms can come in either order.
        EXPECT_TRUE(ec3);
    }
}

TEST_F(CoroIoSocket, ConnectResolveAndTheirFailures) {
    LoopbackPeer peer;
    peer.serve([](tcp::socket&) {});
    tcp::endpoint refusing;
    {
        asio::io_context c;
        // Port 0 lets the system pick a free port. The acceptor closes at the end of this block,
        // leaving an address where nothing listens and a connect is refused.
        tcp::acceptor a(c, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        refusing = a.local_endpoint();
    }
    auto socket = newSocket();
    // The refusing endpoint comes first, so success proves that the connect moved on to the next
    // entry after a failure.
    std::vector<tcp::endpoint> endpoints{refusing, peer.endpoint()};
    EXPECT_FALSE(syncAwait(coro_io::async_connect(socket, endpoints)));
    EXPECT_EQ(peer.endpoint(), socket.remote_endpoint());
    peer.join();

    auto closed = newSocket();
    // With no endpoints to try the result is not_found, not success on an unconnected socket.
    EXPECT_EQ(asio::error::not_found, syncAwait(coro_io::async_connect(closed, {})));

    // A socket bound to a specific local address keeps it.
    LoopbackPeer second;
    second.serve([](tcp::socket&) {});
    auto bound = newSocket();
    bound.open(tcp::v4());
    bound.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    // Read after bind, when the system has replaced port 0 with a real one. The first endpoint
    // refuses again, so a retry on a freshly opened, unbound socket would show up as a different
    // local port.
    auto local = bound.local_endpoint();
    std::vector<tcp::endpoint> viaBound{refusing, second.endpoint()};
    auto boundEc = syncAwait(coro_io::async_connect(bound, viaBound));
    EXPECT_FALSE(boundEc) << boundEc.message();
    EXPECT_EQ(local, bound.local_endpoint());
    second.join();

    auto [rec, it] = syncAwait(coro_io::async_resolve(loop(0), socket, "localhost", "80"));
    EXPECT_FALSE(rec);
    EXPECT_NE(decltype(it)(), it);
    // The .invalid top-level domain is reserved and never resolves. On failure the iterator equals
    // a default-constructed one, which is asio's end marker.
    auto [bad, none] = syncAwait(coro_io::async_resolve(loop(0), socket, "no-such-host.invalid", "80"));
    EXPECT_TRUE(bad);
    EXPECT_EQ(decltype(none)(), none);
    auto pre = Signal::create();
    pre->raise(SignalType::Cancel);
    auto [cec, cit] = syncAwaitWithSignal(coro_io::async_resolve(loop(0), socket, "localhost", "80"), *pre);
    // As with reads, a signal raised before the start gives the generic code, here together with
    // an end iterator.
    EXPECT_EQ(std::make_error_code(std::errc::operation_canceled), cec);
    EXPECT_EQ(decltype(cit)(), cit);
}

TEST_F(CoroIoSocket, TlsHandshakeVerifiesCertificateAndExactHost) {
    const auto& certs = TestCertificates::get();
    // One handshake: the name the client checks for, whether it loads the right CA, and whether
    // the handshake should succeed.
    struct Case {
        std::string host;
        bool trustCa;
        bool ok;
    };
    const Case cases[] = {
        {"localhost", true, true},
        {"127.0.0.1", true, true},
        {"other.example", true, false},  // valid certificate, wrong name
        {"localhost", false, false},     // untrusted issuer
    };
    for (const auto& c : cases) {
        LoopbackPeer peer;
        peer.serve([&](tcp::socket& s) {
            asio::ssl::context server(asio::ssl::context::tls_server);
            server.use_certificate_chain_file(certs.certFile());
            server.use_private_key_file(certs.keyFile(), asio::ssl::context::pem);
            asio::ssl::stream<tcp::socket&> tls(s, server);
            std::error_code ec;
            // The overload with an error code is needed because the client refuses the certificate
            // in half of the cases. An exception would otherwise leave the serving lambda.
            tls.handshake(asio::ssl::stream_base::server, ec);
            if (!ec) {
                asio::write(tls, asio::buffer(std::string("hi!")), ec);
                s.close();  // no close_notify: the client must see a truncated stream
            }
        });
        auto socket = connectTo(peer);
        // The untrusted case loads the server's own certificate in place of the CA. The file is
        // readable, so the context can be made and the failure appears in the handshake.
        auto ctx = coro_io::make_tls_client_context(c.trustCa ? certs.caFile() : certs.certFile());
        auto stream = std::make_unique<coro_io::tls_stream>(socket, ctx);
        // Has to come before the handshake, since the peer's certificate is checked during it.
        coro_io::verify_tls_host(*stream, c.host);
        auto ec = syncAwait(coro_io::async_handshake(stream, asio::ssl::stream_base::client));
        EXPECT_EQ(c.ok, !ec) << c.host << ": " << ec.message();
        if (c.ok) {
            char data[10];
            asio::mutable_buffers_1 region(data, sizeof data);
            // Asks for 10 bytes when only "hi!" arrives. The partial count of 3 is kept, and the
            // missing close_notify is reported as stream_truncated rather than as a normal end.
            auto [rec, n] = syncAwait(coro_io::async_read(*stream, region, 10));
            EXPECT_EQ(asio::ssl::error::stream_truncated, rec);
            EXPECT_EQ(3u, n);
        }
        // Closing the client side first lets a server still busy with a failed handshake end with
        // an error, so that join() returns.
        socket.close();
        peer.join();
    }

    // A peer that does not speak TLS gives an error code, not an exception.
    LoopbackPeer plain;
    plain.serve([](tcp::socket& s) {
        asio::write(s, asio::buffer(std::string("HTTP/1.1 400 Bad Request\r\n\r\n")));
        s.close();
    });
    auto socket = connectTo(plain);
    auto ctx = coro_io::make_tls_client_context(certs.caFile());
    auto stream = std::make_unique<coro_io::tls_stream>(socket, ctx);
    coro_io::verify_tls_host(*stream, "localhost");
    EXPECT_TRUE(syncAwait(coro_io::async_handshake(stream, asio::ssl::stream_base::client)));
    plain.join();
}

TEST_F(CoroIoSocket, SendfileSendsRanges) {
    // 200000 bytes are three full 64 KiB pieces (196608) plus 3392, so the full-range case also
    // covers a short last piece.
    const std::string content = patternBytes(200000);
    auto path = writeTempFile(content);
    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // expected is the number of bytes that exist in the range: offset 199000 with size 5000
    // reaches 204000, but the file ends at 200000, which leaves 1000.
    struct Case {
        int64_t offset;
        std::size_t size;
        std::size_t expected;
    };
    const Case cases[] = {
        {0, 200000, 200000},   // several 64 KiB calls
        {1000, 5000, 5000},    // a range from the middle
        {199000, 5000, 1000},  // past the end: success with what exists
        {300000, 10, 0},       // offset beyond the end
        {0, 0, 0},
    };
    for (const auto& c : cases) {
        LoopbackPeer peer;
        std::promise<std::string> got;
        peer.serve([&](tcp::socket& s) {
            std::string all;
            std::error_code ec;
            char chunk[65536];
            while (!ec) {
                std::size_t n = s.read_some(asio::buffer(chunk), ec);
                all.append(chunk, n);
            }
            got.set_value(all);
        });
        auto socket = connectTo(peer);
        // The same descriptor serves every case, so the result must depend on the offset passed in
        // and not on where an earlier case stopped.
        auto [ec, n] = syncAwait(coro_io::async_sendfile(socket, fd, c.offset, c.size));
        EXPECT_FALSE(ec);
        EXPECT_EQ(c.expected, n);
        // The peer collects until its read fails, so the socket must be closed before waiting for
        // got. In the other order both sides would wait for each other.
        socket.close();
        auto sent = got.get_future().get();
        // substr throws when the start lies beyond the end, so offset 300000 is clamped to 200000
        // and gives an empty string.
        EXPECT_EQ(content.substr(std::min<std::size_t>(c.offset, content.size()), c.expected), sent);
        peer.join();
    }
    ::close(fd);
    std::filesystem::remove(path);
}

TEST_F(CoroIoSocket, SendfileWaitsForSlowReadersAndCanBeCancelled) {
    // The test needs more data than the buffers of both sockets can hold. A smaller size could be
    // accepted whole, and then neither the waiting nor the cancelled path would be reached.
    const std::string content = patternBytes(8 << 20);
    auto path = writeTempFile(content);
    int fd = ::open(path.c_str(), O_RDONLY);
    {
        LoopbackPeer slow;
        std::promise<std::size_t> got;
        slow.serve([&](tcp::socket& s) {
            // While the peer sleeps the socket fills up, so sendfile has to wait until it is
            // writable again and then carry on from where it stopped.
            std::this_thread::sleep_for(100ms);
            std::size_t total = 0;
            std::error_code ec;
            char chunk[65536];
            while (!ec) {
                total += s.read_some(asio::buffer(chunk), ec);
            }
            got.set_value(total);
        });
        auto socket = connectTo(slow);
        auto [ec, n] = syncAwait(coro_io::async_sendfile(socket, fd, 0, content.size()));
        EXPECT_FALSE(ec);
        EXPECT_EQ(content.size(), n);
        socket.close();
        EXPECT_EQ(content.size(), got.get_future().get());
        slow.join();
    }
    {
        LoopbackPeer stuck;
        std::promise<void> release;
        auto released = release.get_future();
        // Never reads, so the transfer stalls once the buffers are full and only the signal can
        // end it.
        stuck.serve([&](tcp::socket&) { released.wait(); });
        auto socket = connectTo(stuck);
        auto signal = Signal::create();
        {
            DelayedCancel cancel(signal, 100ms);
            auto [ec, n] = syncAwaitWithSignal(coro_io::async_sendfile(socket, fd, 0, content.size()), *signal);
            // Compares the bare number, so the error's category does not matter here. The count
            // must lie strictly between 0 and the file size: some bytes went out before the stall,
            // and they are still reported after the cancel.
            EXPECT_EQ(ECANCELED, ec.value());
            EXPECT_GT(n, 0u);
            EXPECT_LT(n, content.size());
        }
        // The peer waits on this promise, so setting it has to come before join().
        release.set_value();
        stuck.join();
    }
    ::close(fd);
    std::filesystem::remove(path);
}

TEST_F(CoroIoSocket, SequentialFileReadsWritesAndReportsOpenFailures) {
    auto path = writeTempFile("0123456789");
    coro_io::coro_file file(loop(1)->context().get_executor());
    ASSERT_TRUE(file.open(path.string(), std::ios::in));
    char buf[4];
    std::vector<coro_io::io_result> reads;
    for (int i = 0; i < 4; ++i) {
        reads.push_back(syncAwait(file.async_read(buf, sizeof buf)));
        // Ten bytes in steps of four give 4, 4, 2 and 0. The short third read already sets eof, so
        // it is true from i = 2 on, and a read at the end gives 0 bytes without an error.
        EXPECT_EQ(i >= 2, file.eof());
    }
    EXPECT_EQ((std::vector<coro_io::io_result>{{{}, 4}, {{}, 4}, {{}, 2}, {{}, 0}}), reads);
    EXPECT_TRUE(file.open("/nonexistent/other", std::ios::in));  // already open: keeps the first file

    auto empty = writeTempFile("");
    coro_io::coro_file emptyFile(loop(1)->context().get_executor());
    ASSERT_TRUE(emptyFile.open(empty.string(), std::ios::in));
    // On an empty file the first read returns 0 bytes with no error and sets eof.
    EXPECT_EQ(coro_io::io_result({}, 0), syncAwait(emptyFile.async_read(buf, sizeof buf)));
    EXPECT_TRUE(emptyFile.eof());

    coro_io::coro_file writer(loop(1)->context().get_executor());
    ASSERT_TRUE(writer.open(empty.string(), std::ios::out | std::ios::trunc));
    EXPECT_EQ(coro_io::io_result({}, 5), syncAwait(writer.async_write("hello")));

    coro_io::coro_file missing(loop(1)->context().get_executor());
    // open() reports the failure on stderr as well as by returning false. The captured text is
    // compared exactly, so a trailing newline or a changed prefix would fail the test.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(missing.open("/nonexistent/dir/file", std::ios::in));
    EXPECT_EQ("Error: No such file or directory", testing::internal::GetCapturedStderr());
    std::filesystem::remove(path);
    std::filesystem::remove(empty);
}
