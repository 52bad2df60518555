#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A pooled HTTP/1.1 channel to one target: one or more endpoints ("http://host:port"
// pieces), each with its own idle keep-alive connections, chosen round robin; an idle
// connection with bytes waiting on it is closed, never reused. Calls are
// synchronous on the calling thread, bounded by the connect and whole-request time-outs.
// A request is sent again only when it went out, whole or in part, on a reused connection
// that closed before any response byte came back (a stale keep-alive connection), and the
// result says that it was (sentAgain). A write cut short by the peer's close is followed by
// a read of the answer the peer may have given first (a 413, a 411): that answer is the
// request's, and the request is not sent again.
// The socket library stays inside the source file. Any thread.
class WdoHttpBrpcChannel {
public:
    enum class Failure {
        NONE = 0,
        HOST_DOWN = 1,  // no connection could be made (refused, unreachable, unresolvable)
        TIMEOUT = 2,    // the connect or the whole-request time-out ran out
        OTHER = 3,      // any other failure of the exchange
    };

    struct Call {
        std::string method;  // "GET", "HEAD", "PUT", "POST", "DELETE"
        std::string target;  // origin-form request target ("/path?query")
        std::vector<std::pair<std::string, std::string>> headers;
        std::string_view body;
        int64_t connectTimeoutMs = 5000;
        int64_t timeoutMs = 30000;
        size_t maxIdlePerEndpoint = 100;
        // The size of the caller's buffer a success answer's body is read into (0: none): the
        // body may take no more.
        size_t callerBuffer = 0;
    };

    struct Result {
        Failure failure = Failure::NONE;
        std::string errorText;
        int status = 0;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // Set when the request went out on a reused connection that closed with no answer and
        // was sent again: the server may have acted on the first copy, and the answer may
        // describe what that copy did.
        bool sentAgain = false;
    };

    struct Impl;

    // A channel over the usable pieces of a target (pieces already carry a scheme);
    // nullptr when no piece could be set up. Each piece is resolved now; when a name did not
    // resolve, unresolved (if given) gets the resolver's reason.
    static std::shared_ptr<WdoHttpBrpcChannel> create(const std::vector<std::string>& pieces,
                                                      std::string* unresolved = nullptr);

    explicit WdoHttpBrpcChannel(std::unique_ptr<Impl> impl);
    ~WdoHttpBrpcChannel();

    Result call(const Call& call);

private:
    std::unique_ptr<Impl> impl_;
};
