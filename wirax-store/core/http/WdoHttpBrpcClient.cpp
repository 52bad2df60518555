/*
 * Turns a store request into one call on a pooled channel, and the call's result into a status,
 * body and headers. A send checks the headers, chooses between the root URL and a matching proxy,
 * gets the channel and then maps the outcome. The flag resetChannel_ ties one send to the next: a
 * failed call or an unlisted status sets it, later sends then ask the pool for a new channel, and
 * a success clears it. Several threads can be in a send at once, so per-call state lives in locals
 * and the flag is atomic.
 */
#include "wirax-store/core/http/WdoHttpBrpcClient.h"

#include <charconv>
#include <cstring>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/http/WdoHttpBrpcChannelPool.h"
#include "wirax-store/core/http/WdoHttpErrorMapping.h"
#include "wirax-store/core/http/WdoHttpRequest.h"
#include "wirax-store/core/http/WdoHttpResponse.h"
#include "wirax-store/core/http/WdoHttpTransportUtil.h"

WdoHttpBrpcClient::WdoHttpBrpcClient(std::shared_ptr<WdoHttpClientOptions> options) : options_(std::move(options)) {
    // Empty proxy settings stay null in the members, so sendRequest needs to test only the
    // pointers.
    if (auto source = options_->getProxySource(); source && !source->empty()) {
        proxySource_ = source;
    }
    if (auto services = options_->getProxyServices(); services && !services->empty()) {
        proxyServices_ = services;
    }
    // The pool is shared by the whole process, so these three settings replace those an earlier
    // client wrote and apply to its lookups too.
    auto& pool = WdoHttpBrpcChannelPool::getInstance();
    pool.retryCount = options_->getRetryCount();
    pool.retryIntervalMs = options_->getRetryInterval();
    // The pool counts whole seconds: 30500 becomes 30, and a value below 1000 becomes 0, which
    // keeps a channel only while the clock shows the same second.
    pool.idleSeconds = options_->getIdleTimeout() / 1000;
}

std::string WdoHttpBrpcClient::getUserAgent(std::shared_ptr<std::string> module, std::shared_ptr<std::string> features,
                                            std::shared_ptr<std::string> extended) {
    return WdoHttpTransportUtil::userAgent("brpc", module.get(), features.get(), extended.get(), true);
}

// sendRequest calls this for the mark alone and takes the code it reports from answerError.
int WdoHttpBrpcClient::httpCodeToWdoErrorCode(int status) {
    std::string_view prefix;
    bool inTable = false;
    const int code = WdoHttpErrorMapping::statusCode(status, prefix, inTable);
    if (!inTable) {
        resetChannel_ = true;
    }
    return code;
}

int WdoHttpBrpcClient::parseHttpRetCode(const std::string& text) {
    const auto at = text.find("HTTP/1.1");
    // The status starts nine characters after the mark: eight for "HTTP/1.1" and one for the
    // space. Testing npos before adding 9 keeps the sum from wrapping, and the last test refuses
    // text that ends at or before the space.
    if (text.size() < 8 || at == std::string::npos || at + 9 >= text.size()) {
        return WdoCode::GeneralError;
    }
    const char* first = text.data() + at + 9;
    // At most three characters are read, fewer if the text ends early: "HTTP/1.1 503 x" gives 503
    // and "HTTP/1.1 50" gives 50. Parsing stops at the first non-digit, and text without a leading
    // number gives GeneralError.
    const char* last = first + std::min<size_t>(3, text.size() - at - 9);
    int value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value);
    return (ec != std::errc() || ptr == first) ? WdoCode::GeneralError : value;
}

fluxcoro::coro::Lazy<void> WdoHttpBrpcClient::asyncSendRequest(std::shared_ptr<WdoHttpRequest> request,
                                                               std::shared_ptr<WdoHttpResponse> response) {
    // sendRequest blocks until the call is over, so it goes to a helper instead of holding up the
    // thread that runs the coroutine.
    co_await WdoHttpTransportUtil::sendOnBlockingPool(this, std::move(request), std::move(response));
}

void WdoHttpBrpcClient::sendRequest(std::shared_ptr<WdoHttpRequest> request,
                                    std::shared_ptr<WdoHttpResponse> response) {
    // The facade passes the same response to each attempt, so whatever an earlier one left has to
    // go first.
    response->reset();
    WdoHttpBrpcChannel::Call call;
    switch (request->getMethod()) {
        case HEAD:
            call.method = "HEAD";
            break;
        case PUT:
            call.method = "PUT";
            break;
        case POST:
            call.method = "POST";
            break;
        case DELETE:
            call.method = "DELETE";
            break;
        default:
            call.method = "GET";
            break;
    }
    WdoHttpTransportUtil::UserAgentParts userAgentParts;
    for (const auto& [name, value] : request->getHeaders()) {
        const std::string text = wcomOrNull(value);
        VLOG(99) << "Request header: [ " << name << " ] [ " << WcomSecretMask::maskHeaderValue(name, text) << " ]";
        // The parts of the user agent arrive as request headers. Those that take claims are not
        // sent on their own but joined into the single agent value after the loop.
        if (userAgentParts.take(name, value)) {
            continue;
        }
        // A null value is sent as empty text; the null text made above is for the log only.
        const std::string sent = value ? *value : std::string();
        if (!WdoHttpTransportUtil::isSafeHeader(name, sent)) {
            response->setStatus(WdoCode::InvalidParameter,
                                std::make_shared<std::string>("invalid HTTP header field: " + name));
            return;
        }
        call.headers.emplace_back(name, sent);
    }
    const std::string ua = getUserAgent(userAgentParts.module, userAgentParts.features, userAgentParts.extended);
    // The host must be set here, and the root URL further down: both are dereferenced without a
    // test.
    const std::string host = *request->getHost();
    if (!WdoHttpTransportUtil::isSafeHeader("user-agent", ua) || !WdoHttpTransportUtil::isSafeHeader("Host", host)) {
        response->setStatus(WdoCode::InvalidParameter,
                            std::make_shared<std::string>("invalid HTTP header field: user-agent or Host"));
        return;
    }
    // The computed agent and the request's host replace headers of the same name.
    std::erase_if(call.headers, [](const auto& h) {
        // Header names ignore case in HTTP, so a caller's "HOST" has to go as well, or the request
        // would carry two of them.
        return strcasecmp(h.first.c_str(), "user-agent") == 0 || strcasecmp(h.first.c_str(), "Host") == 0;
    });
    call.headers.emplace_back("user-agent", ua);
    call.headers.emplace_back("Host", host);

    const auto urlPtr = request->getUrl();
    const std::string url = wcomOrNull(urlPtr);
    const WcomMaskedUrl loggedUrl(url);
    call.target = WdoHttpTransportUtil::requestTarget(urlPtr ? *urlPtr : std::string());
    VLOG(99) << "Send request to " << loggedUrl << " method " << WdoHttpTransportUtil::methodName(request->getMethod());

    // The facade has already moved file bodies to curl, so this answers callers that use the
    // transport directly.
    if (request->isBodyWithLocalFile()) {
        static const char* kFdBody = "BrpcHttpClient not support FD body, please open a ticket/issue on github.";
        LOG(ERROR) << kFdBody;
        response->setStatus(WdoCode::InvalidParameter, std::make_shared<std::string>(kFdBody));
        return;
    }
    call.body = request->getBodyBytes();
    VLOG(99) << "Request body: " << call.body.size();

    std::string target = *request->getRootUrl();
    if (proxySource_) {
        const std::string name = WdoHttpTransportUtil::proxyName(target, host);
        // Only a name that matches the source setting is sent through the proxy; others go
        // straight to the root URL. The proxy services replace just the channel's target, while
        // the Host header and request target set above still name the original service.
        if (WdoHttpTransportUtil::proxyMatches(name, *proxySource_)) {
            // The missing services matter only once a name matches, so unmatched requests still
            // work with this configuration.
            if (!proxyServices_) {
                response->setStatus(
                    WdoCode::InvalidParameter,
                    std::make_shared<std::string>("proxy source configured, but no matching proxy services"));
                return;
            }
            target = *proxyServices_;
        }
    }
    std::string unresolved;
    // Reading the flag does not clear it: after a failure, each send asks for a new channel until
    // one succeeds.
    auto channel = WdoHttpBrpcChannelPool::getInstance().getChannel(target, options_->getRetryCount(),
                                                                    resetChannel_.load(), &unresolved);
    if (!channel) {
        VLOG(99) << "Channel init failed " << loggedUrl;
        std::string message = "Failed to connect Http service: " + loggedUrl;
        if (!unresolved.empty()) {
            message += WdoHttpErrorMapping::unresolvedText(unresolved);
        }
        response->setStatus(WdoCode::HttpConnectFailure, std::make_shared<std::string>(std::move(message)));
        return;
    }
    call.connectTimeoutMs = options_->getConnectionTimeout();
    // A positive timeout of the request wins: 500 against an option of 3000 gives 500, while 0
    // gives 3000.
    call.timeoutMs = request->getTimeoutMs() > 0 ? request->getTimeoutMs() : options_->getTimeout();
    // Clamped before the cast, because a negative value would become a huge size_t.
    call.maxIdlePerEndpoint = static_cast<size_t>(std::max(options_->getMaxConnsPerHost(), 0));
    call.callerBuffer = request->getRespBodyView().size();
    WdoHttpBrpcChannel::Result result = channel->call(call);
    // The first copy may already have taken effect on the server, so the request is told, as
    // asyncTask does after an attempt without an answer.
    if (result.sentAgain) {
        request->noteAnswerLost();
    }

    if (result.failure != WdoHttpBrpcChannel::Failure::NONE) {
        VLOG(99) << "Failed to send request to " << loggedUrl << ", Error " << result.errorText;
        // The message says what happened; the code is the status's own, as on every transport.
        int code = WdoCode::HttpFailure;
        if (result.failure == WdoHttpBrpcChannel::Failure::HOST_DOWN) {
            code = WdoCode::HttpConnectFailure;
        } else if (result.failure == WdoHttpBrpcChannel::Failure::TIMEOUT) {
            code = WdoCode::HttpTimeout;
        }
        // This mark is what renews the connection before a retry, since reset() does nothing in
        // this transport.
        resetChannel_ = true;
        response->setStatus(code, std::make_shared<std::string>(result.errorText));
        return;
    }
    if (WdoHttpErrorMapping::isProtocolError(result.status)) {
        // The channel closed the connection; the answer is no answer to this request.
        auto [code, message] = WdoHttpErrorMapping::protocolError(result.status);
        VLOG(99) << "Failed to send request to " << loggedUrl << ", Error " << message;
        response->setStatus(code, std::make_shared<std::string>(std::move(message)));
    } else if (WdoHttpErrorMapping::isHttpError(result.status)) {
        httpCodeToWdoErrorCode(result.status);  // marks the channel for an unlisted status
        VLOG(99) << "Failed to send request to " << loggedUrl << ", Error HTTP " << result.status;
        // answerError reads the body, so it has to run before the body is moved into the response.
        auto [code, message] = WdoHttpErrorMapping::answerError(result.status, result.body);
        response->setStatus(code, std::make_shared<std::string>(std::move(message)));
        response->setBody(std::make_shared<std::string>(std::move(result.body)));
    } else {
        resetChannel_ = false;
        VLOG(99) << "Successful send request to " << loggedUrl;
        const std::span<char> targetBuffer = request->getRespBodyView();
        const size_t n = result.body.size();
        // Only a non-empty body of exactly the buffer's size is copied into the caller's memory.
        // For a buffer of 100, a body of 100 is copied; one of 80 is kept as the response's own
        // string and the status becomes HttpBodySizeMismatch. Without a buffer the own string is
        // the normal result.
        if (n == targetBuffer.size() && n != 0) {
            std::memcpy(targetBuffer.data(), result.body.data(), n);
            // If the request owns the buffer as a string, the response shares that string.
            // Otherwise it gets only a view, and the caller's memory must last as long as the
            // response's body is read.
            if (auto respBody = request->getRespBody()) {
                response->setBody(respBody);
            } else {
                response->setBodyView(targetBuffer);
            }
        } else {
            response->setBody(std::make_shared<std::string>(std::move(result.body)));
            if (!targetBuffer.empty()) {
                response->setStatus(WdoCode::HttpBodySizeMismatch,
                                    std::make_shared<std::string>(" ERROR_CODE : 3009. client expected size:" +
                                                                  std::to_string(targetBuffer.size()) +
                                                                  ", got size:" + std::to_string(n)));
            }
        }
        VLOG(99) << "Response body " << response->getBodyView().size();
    }
    // Runs for error answers and size mismatches as well as successes, so callers can read headers
    // of a refused request; the early returns above leave none.
    for (const auto& [name, value] : result.headers) {
        VLOG(99) << "Response header [ " << name << " ] [ "
                 << WcomSecretMask::maskAnswer(WcomSecretMask::maskHeaderValue(name, value)) << " ]";
        response->setHeader(std::string_view(name), std::string_view(value));
    }
}
