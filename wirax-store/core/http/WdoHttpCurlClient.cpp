#include "wirax-store/core/http/WdoHttpCurlClient.h"

#include <strings.h>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <tuple>

#include "coroutine/coro_http/answer_head.h"
#include "coroutine/coro_http/body_codec.h"
#include "coroutine/coro_http/http_define.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomFileUtil.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/http/CurlHttpPool.h"
#include "wirax-store/core/http/CurlLibrary.h"
#include "wirax-store/core/http/WdoHttpClient.h"
#include "wirax-store/core/http/WdoHttpErrorMapping.h"
#include "wirax-store/core/http/WdoHttpRequest.h"
#include "wirax-store/core/http/WdoHttpResponse.h"
#include "wirax-store/core/http/WdoHttpTransportUtil.h"

namespace {

struct CurlTransferState {
    WdoHttpCurlClient* client = nullptr;
    CURL* handle = nullptr;
    std::shared_ptr<WdoHttpRequest> request;
    std::shared_ptr<WdoHttpResponse> response;
    int64_t sent = 0;
    int64_t uploadLength = -1;
    int64_t received = 0;
    bool firstWrite = true;
    int fd = -1;               // the body file, opened once per transfer
    int requestsMade = 0;      // how often libcurl started the request on a connection
    bool interimHead = false;  // the head being read is an interim one (100, 103)
    int protocolError = -1;    // the status of a head that answers nothing, which ended the transfer
    // libcurl reads a head more leniently than the other transports (a status of any
    // digits, a folded line, a name with a blank before its colon, the last of two lengths):
    // every line goes through the shared reading, and a head it refuses ends the transfer.
    marlode::answer_head_reading head;
    bool headExpected = true;    // the next line starts a head
    bool finalHeadRead = false;  // the final answer's head is read: what follows are trailers
    marlode::head_fault unreadableHead = marlode::head_fault::none;
    uint64_t bodyBound = marlode::kMaxAnswerBodyBytes;  // what the body may take, from the final head
    // libcurl hands a chunked body over as it came, framing and all (its own decoding is off):
    // the chunks are read here, so that a chunk announced past the bound fails as soon as
    // its size line comes, as on the other transports, not when its bytes come.
    std::optional<marlode::chunked_body_reading> chunks;
    bool chunksRefused = false;  // the chunks' framing could not be read
};

int32_t curlClamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX)); }

size_t curlSendBody(char* buffer, size_t size, size_t count, void* userdata) {
    auto* state = static_cast<CurlTransferState*>(userdata);
    if (state == nullptr || !state->request) {
        return 0;
    }
    int64_t want = static_cast<int64_t>(size * count);
    if (want == 0) {
        return 0;
    }
    if (state->uploadLength >= 0) {
        want = std::min(want, state->uploadLength - state->sent);
        if (want <= 0) {
            return 0;
        }
    }
    auto& request = *state->request;
    if (request.isBodyWithLocalFile()) {
        const std::string& path = *request.getBodyWithLocalFile();
        if (state->fd < 0) {
            state->fd = WcomFileUtil::openFile(path.c_str(), false, false);
            if (state->fd < 0) {
                LOG(WARNING) << "sendBody"
                             << " cannot find file on local disk";
                return CURL_READFUNC_ABORT;
            }
        }
        const int64_t position = static_cast<int64_t>(request.getOffsetWithLocalFile()) + state->sent;
        const ssize_t got = WcomFileUtil::readFile(state->fd, buffer, position, static_cast<size_t>(want));
        if (got < 0) {
            LOG(WARNING) << "Error read " << want << " bytes start at " << position << " from file " << path;
            return CURL_READFUNC_ABORT;
        }
        if (got == 0 && state->uploadLength > state->sent) {
            // The file ended before the announced length: a short body is an error.
            LOG(WARNING) << "Error read " << want << " bytes start at " << position << " from file " << path;
            return CURL_READFUNC_ABORT;
        }
        state->sent += got;
        return static_cast<size_t>(got);
    }
    const std::string_view body = request.getBodyBytes();
    if (static_cast<int64_t>(body.size()) < state->sent + want) {
        want = static_cast<int64_t>(body.size()) - state->sent;
        if (want <= 0) {
            return 0;
        }
    }
    std::memcpy(buffer, body.data() + state->sent, static_cast<size_t>(want));
    state->sent += want;
    return static_cast<size_t>(want);
}

// Moves the body back for libcurl, which sends a request again on a fresh connection when a
// kept one closed before any byte of its answer: the body is read in place, so any offset
// within it can be read again.
int curlSeekBody(void* userdata, curl_off_t offset, int origin) {
    auto* state = static_cast<CurlTransferState*>(userdata);
    if (state == nullptr || !state->request || origin != SEEK_SET || offset < 0 ||
        (state->uploadLength >= 0 && offset > state->uploadLength)) {
        return CURL_SEEKFUNC_CANTSEEK;
    }
    state->sent = static_cast<int64_t>(offset);
    return CURL_SEEKFUNC_OK;
}

// Takes bytes of the body: false, and the transfer ends, when they pass what the request
// can take.
bool curlTakeBody(CurlTransferState* state, std::string_view data) {
    const size_t len = data.size();
    std::span<char> target = state->request->getRespBodyView();
    if (static_cast<uint64_t>(state->received) + len > state->bodyBound) {
        // More than the request can take, whatever the head announced: not kept.
        state->unreadableHead = marlode::head_fault::body_too_large;
        return false;
    }
    if (!target.empty()) {
        if (static_cast<uint64_t>(state->received) + len > target.size()) {
            VLOG(99) << "http response body is larger than reserve memory, request failed. reserve size="
                     << target.size() << ", response size >=" << (state->received + static_cast<int64_t>(len));
            return false;
        }
        std::memcpy(target.data() + state->received, data.data(), len);
    } else {
        state->response->getBody()->append(data.data(), len);
    }
    state->received += static_cast<int64_t>(len);
    return true;
}

size_t curlRecvBody(char* data, size_t size, size_t count, void* userdata) {
    auto* state = static_cast<CurlTransferState*>(userdata);
    const size_t len = size * count;
    if (state == nullptr || !state->response) {
        return len + 1;
    }
    std::span<char> target = state->request->getRespBodyView();
    if (state->firstWrite) {
        state->firstWrite = false;
        if (auto respBody = state->request->getRespBody()) {
            state->response->setBody(respBody);
        } else if (!target.empty()) {
            state->response->setBodyView(target);
        } else {
            state->response->setBody(std::make_shared<std::string>());
        }
    }
    // Anything but len aborts the transfer.
    if (!state->chunks) {
        return curlTakeBody(state, std::string_view(data, len)) ? len : len + 1;
    }
    bool taken = true;
    const auto read = state->chunks->feed(std::string_view(data, len),
                                          [&](std::string_view piece) { return taken = curlTakeBody(state, piece); });
    if (read == marlode::decode_status::too_large) {
        state->unreadableHead = marlode::head_fault::body_too_large;
        return len + 1;
    }
    if (read == marlode::decode_status::invalid) {
        state->chunksRefused = taken;
        return len + 1;
    }
    return len;
}

size_t curlRecvHeaders(char* data, size_t size, size_t count, void* userdata) {
    auto* state = static_cast<CurlTransferState*>(userdata);
    const size_t len = size * count;
    std::string_view line(data, len);
    if (state == nullptr || !state->response || state->finalHeadRead) {
        return len;  // a trailer of a chunked body
    }
    // libcurl reads past interim answers (100 Continue, 103 Early Hints) itself but hands
    // their head lines here too: a status line starts the head of another answer, and only
    // the final answer's fields are its response's, whether or not the transfer completes.
    const bool statusLine = state->headExpected;
    if (statusLine) {
        state->headExpected = false;
        state->head.start();
        state->response->clearFields();
    }
    if (const auto fault = state->head.line(line); fault != marlode::head_fault::none) {
        state->unreadableHead = fault;
        return 0;
    }
    const int status = state->head.status();
    if (state->head.ended()) {
        state->headExpected = true;
        if (state->interimHead) {
            return len;
        }
        state->finalHeadRead = true;
        state->bodyBound = marlode::answer_body_bound(state->request->getMethod() == HEAD, status,
                                                      state->request->getRespBodyView().size());
        if (const auto fault = state->head.finish(state->bodyBound); fault != marlode::head_fault::none) {
            state->unreadableHead = fault;
            return 0;
        }
        if (state->head.chunked() && marlode::answer_has_body(state->request->getMethod() == HEAD, status)) {
            state->chunks.emplace(state->bodyBound);
        }
        return len;
    }
    if (statusLine) {
        state->interimHead = marlode::status_kind_of(status) == marlode::status_kind::interim;
        if (!state->interimHead && WdoHttpErrorMapping::isProtocolError(status)) {
            // libcurl would read on after a 101 as if the protocol had changed, and after a
            // status above 599 as after any other: this head answers nothing, and the
            // transfer ends here with its connection.
            state->protocolError = status;
            return 0;
        }
        return len;
    }
    if (!state->interimHead) {
        const auto colon = line.find(':');  // the shared reading found one
        std::string_view name = line.substr(0, colon);
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) {
            value.remove_suffix(1);
        }
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        state->response->setHeader(name, value);
        VLOG(99) << "Response header " << name << ", value "
                 << WcomSecretMask::maskAnswer(WcomSecretMask::maskHeaderValue(name, value));
    }
    return len;
}

// Called each time libcurl is about to send the request on a connection: once, unless it
// sends it again by itself on a new connection after a reused one closed with no answer.
int curlBeforeRequest(void* userdata, char*, char*, int, int) {
    ++static_cast<CurlTransferState*>(userdata)->requestsMade;
    return CURL_PREREQFUNC_OK;
}

// Whether the transfer wrote its request: what fails after it is the answer's.
bool requestSent(const CurlLibrary* curl, CURL* handle) {
    long size = 0;
    return curl->easy_getinfo(handle, CURLINFO_REQUEST_SIZE, &size) == CURLE_OK && size > 0;
}

// The proxy a transfer went through, as it was reached ("address:port").
std::string proxyOf(const CurlLibrary* curl, CURL* handle) {
    char* ip = nullptr;
    long port = 0;
    curl->easy_getinfo(handle, CURLINFO_PRIMARY_IP, &ip);
    curl->easy_getinfo(handle, CURLINFO_PRIMARY_PORT, &port);
    const std::string address = ip != nullptr && *ip != '\0' ? std::string(ip) : std::string("(unknown)");
    const bool v6 = address.find(':') != std::string::npos;
    return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

std::string curlStatusMessage(int httpCode, const std::string& body, int& status) {
    auto [code, message] = WdoHttpErrorMapping::answerError(httpCode, body);
    status = code;
    return message;
}

}  // namespace

WdoHttpCurlClient::WdoHttpCurlClient(std::shared_ptr<WdoHttpClientOptions> options)
    : options_(std::move(options)),
      pool_(std::make_unique<CurlHttpPool>(options_->getMaxConnsPerHost(), curlClamp32(options_->getTimeout()),
                                           curlClamp32(options_->getConnectionTimeout()),
                                           curlClamp32(options_->getIdleTimeout()))) {}

WdoHttpCurlClient::~WdoHttpCurlClient() = default;

std::string WdoHttpCurlClient::getUserAgent(std::shared_ptr<std::string> module, std::shared_ptr<std::string> features,
                                            std::shared_ptr<std::string> extended) {
    return WdoHttpTransportUtil::userAgent("curl", module.get(), features.get(), extended.get(), true);
}

int WdoHttpCurlClient::parseHttpRetCode(const std::string& line) {
    const auto at = line.find("HTTP/1.1");
    if (line.empty() || at == std::string::npos || at + 9 >= line.size()) {
        return WdoCode::GeneralError;
    }
    const char* first = line.data() + at + 9;
    const char* last = first + std::min<size_t>(3, line.size() - at - 9);
    int value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr == first) {
        return WdoCode::GeneralError;
    }
    return value;
}

fluxcoro::coro::Lazy<void> WdoHttpCurlClient::asyncSendRequest(std::shared_ptr<WdoHttpRequest> request,
                                                               std::shared_ptr<WdoHttpResponse> response) {
    co_await WdoHttpTransportUtil::sendOnBlockingPool(this, std::move(request), std::move(response));
}

void WdoHttpCurlClient::sendRequest(std::shared_ptr<WdoHttpRequest> request,
                                    std::shared_ptr<WdoHttpResponse> response) {
    response->reset();
    const std::string url = request->getUrl() ? *request->getUrl() : std::string();
    const std::string urlText = request->getUrl() ? url : std::string(kWcomNullText);
    const WcomMaskedUrl loggedUrl(urlText);
    // The request's host goes on the wire without being written into its headers: a request
    // signed again for a resend would otherwise sign a second host header.
    const auto host = request->getHost();

    if (WdoHttpTransportUtil::hasTwoFramings(*request)) {
        response->setStatus(WdoCode::InvalidParameter,
                            std::make_shared<std::string>("a chunked request body cannot carry Content-Length"));
        return;
    }
    const CurlLibrary* curl = CurlLibrary::get();
    if (curl == nullptr) {
        // A setting this machine cannot run: no resend changes it (WdoHttpClient::mayResend).
        response->setStatus(WdoCode::OptionParseError,
                            std::make_shared<std::string>("the curl transport (http.impl = curl) cannot run here: " +
                                                          CurlLibrary::unavailableReason()));
        return;
    }
    WdoHttpTransportUtil::UserAgentParts userAgentParts;
    curl_slist* lines = nullptr;
    struct SlistGuard {
        const CurlLibrary* curl;
        curl_slist*& list;
        ~SlistGuard() { curl->slist_free_all(list); }
    } slistGuard{curl, lines};
    // The headers libcurl adds on its own (Accept on every request, Content-Type on a POST,
    // Expect on a large body): the request was signed without them, so each that the request
    // does not carry goes in the list without a value, which tells libcurl to send none.
    struct OwnHeader {
        const char* name;
        bool carried;
    } ownHeaders[] = {{"Accept", false}, {"Content-Type", false}, {"Expect", false}};
    for (const auto& [name, value] : request->getHeaders()) {
        const std::string text = value ? *value : std::string();
        VLOG(99) << "Request header " << name << ", value " << WcomSecretMask::maskHeaderValue(name, text);
        if (userAgentParts.take(name, value)) {
            continue;
        }
        for (auto& own : ownHeaders) {
            own.carried = own.carried || strcasecmp(name.c_str(), own.name) == 0;
        }
        if (host && strcasecmp(name.c_str(), "Host") == 0) {
            continue;  // the request's host replaces a header of the same name
        }
        if (!WdoHttpTransportUtil::isSafeHeader(name, text)) {
            response->setStatus(WdoCode::InvalidParameter,
                                std::make_shared<std::string>("invalid HTTP header field: " + name));
            return;
        }
        // "Name;" is libcurl's form of a header with an empty value: "Name:" followed by blanks
        // alone would remove it. A value of blanks alone reads as empty at the other end too.
        const bool blank = text.find_first_not_of(" \t") == std::string::npos;
        lines = curl->slist_append(lines, (blank ? name + ";" : name + ": " + text).c_str());
    }
    if (host) {
        if (!WdoHttpTransportUtil::isSafeHeader("Host", *host)) {
            response->setStatus(WdoCode::InvalidParameter,
                                std::make_shared<std::string>("invalid HTTP header field: Host"));
            return;
        }
        lines = curl->slist_append(lines, ("Host: " + *host).c_str());
    }
    const std::string ua = getUserAgent(userAgentParts.module, userAgentParts.features, userAgentParts.extended);
    for (const auto& own : ownHeaders) {
        if (!own.carried) {
            lines = curl->slist_append(lines, (std::string(own.name) + ":").c_str());
        }
    }
    if (!WdoHttpTransportUtil::isSafeHeader("User-Agent", ua)) {
        response->setStatus(WdoCode::InvalidParameter,
                            std::make_shared<std::string>("invalid HTTP header field: User-Agent"));
        return;
    }

    // The request's time-out bounds the whole request: the wait for one of this client's
    // handles, then the transfer in what is left of it.
    const int64_t timeout = request->getTimeoutMs() > 0 ? request->getTimeoutMs() : options_->getTimeout();
    CurlHttpPool& pool = *pool_;
    const auto waitStart = std::chrono::steady_clock::now();
    CurlHttpPool::Lending lending = pool.Acquire(std::chrono::milliseconds(timeout));
    const int64_t waitedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - waitStart).count();
    const int64_t transferTimeout = timeout - waitedMs;
    if (lending.outcome == CurlHttpPool::Outcome::Lent && transferTimeout < 1) {
        pool.release(lending.handle, false);  // the time-out ran out as the handle came
        lending = {nullptr, CurlHttpPool::Outcome::TimedOut};
    }
    CURL* handle = static_cast<CURL*>(lending.handle);
    if (lending.outcome == CurlHttpPool::Outcome::TimedOut) {
        response->setStatus(WdoCode::HttpTimeout,
                            std::make_shared<std::string>(
                                "Timed out after " + std::to_string(timeout) + " ms waiting for one of the " +
                                std::to_string(pool.maxHandles()) + " connections of this client to " + loggedUrl));
        return;
    }
    if (handle == nullptr) {
        response->setStatus(WdoCode::NotSupported,
                            std::make_shared<std::string>("Failed to connect Http service: " + loggedUrl));
        return;
    }
    CurlTransferState state;
    state.client = this;
    state.handle = handle;
    state.request = request;
    state.response = response;
    CURLcode result = CURLE_OK;
    struct HandleGuard {
        CurlHttpPool& pool;
        CURL* handle;
        CURLcode& result;
        int& fd;
        ~HandleGuard() {
            if (fd >= 0) {
                WcomFileUtil::closeFile(fd);
            }
            pool.release(handle, result != CURLE_OK);
        }
    } handleGuard{pool, handle, result, state.fd};

    const bool fileBody = request->isBodyWithLocalFile();
    if (fileBody) {
        state.uploadLength = request->getBodySizeWithLocalFile();
    } else {
        state.uploadLength = static_cast<int64_t>(request->getBodyBytes().size());
    }
    // Every transfer takes its time-outs from this client's options (the overall one from the
    // request when it carries its own); a file upload has no
    // overall limit, only the low-speed window.
    curl->easy_setopt(handle, CURLOPT_TIMEOUT_MS, fileBody ? 0L : static_cast<long>(transferTimeout));
    curl->easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_->getConnectionTimeout()));
    curl->easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_->getIdleTimeout() / 1000));
    // A service with a certificate of a private CA ("https.ca.file" in the options) is
    // verified against that CA; otherwise the built-in trust store applies. Handles are
    // pooled across clients, so every transfer sets its CA file again.
    const std::string caFile = options_->getString("https.ca.file", "");
    if (!caFile.empty()) {
        curl->easy_setopt(handle, CURLOPT_CAINFO, caFile.c_str());
    } else {
        curl->easy_setopt(handle, CURLOPT_CAINFO, curl->version_info(CURLVERSION_NOW)->cainfo);
    }

    curl->easy_setopt(handle, CURLOPT_URL, url.c_str());
    // The path goes out as it was signed: libcurl would otherwise remove "." and ".."
    // segments of an object key and send the request for another key.
    curl->easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L);
    // Only HTTP/1.1 is asked for: libcurl would otherwise offer HTTP/2 to an https service,
    // whose answers the head reading here does not read.
    curl->easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // Through a proxy (https_proxy), a new connection to an https service starts with a
    // CONNECT tunnel: the proxy's answer to it is the proxy's, never the request's, so its
    // head and body stay out of the callbacks. A refused tunnel is told by its own code.
    curl->easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // The body goes with its length (Content-Length) unless the request asks for chunks or
    // the length of a file body is not known.
    const bool withLength = !request->isChunkedUpload() && state.uploadLength >= 0;
    switch (request->getMethod()) {
        case HEAD:
            curl->easy_setopt(handle, CURLOPT_NOBODY, 1L);
            break;
        case PUT:
            curl->easy_setopt(handle, CURLOPT_UPLOAD, 1L);
            if (withLength) {
                curl->easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(state.uploadLength));
            }
            break;
        case POST:
            curl->easy_setopt(handle, CURLOPT_POST, 1L);
            if (withLength) {
                curl->easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(state.uploadLength));
            }
            break;
        case DELETE:
            curl->easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "DELETE");
            break;
        default:
            break;
    }
    curl->easy_setopt(handle, CURLOPT_USERAGENT, ua.c_str());
    curl->easy_setopt(handle, CURLOPT_HTTPHEADER, lines);
    curl->easy_setopt(handle, CURLOPT_HEADERFUNCTION, &curlRecvHeaders);
    curl->easy_setopt(handle, CURLOPT_HEADERDATA, &state);
    curl->easy_setopt(handle, CURLOPT_WRITEFUNCTION, &curlRecvBody);
    curl->easy_setopt(handle, CURLOPT_WRITEDATA, &state);
    // libcurl still frames a chunked body by its chunks, but hands it over as it came: the
    // chunks are read, and their sizes checked, in curlRecvBody.
    curl->easy_setopt(handle, CURLOPT_HTTP_TRANSFER_DECODING, 0L);
    curl->easy_setopt(handle, CURLOPT_READFUNCTION, &curlSendBody);
    curl->easy_setopt(handle, CURLOPT_READDATA, &state);
    curl->easy_setopt(handle, CURLOPT_SEEKFUNCTION, &curlSeekBody);
    curl->easy_setopt(handle, CURLOPT_SEEKDATA, &state);
    curl->easy_setopt(handle, CURLOPT_PREREQFUNCTION, &curlBeforeRequest);
    curl->easy_setopt(handle, CURLOPT_PREREQDATA, &state);
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl->easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    VLOG(99) << "Send request to " << loggedUrl << " method " << WdoHttpTransportUtil::methodName(request->getMethod());

    result = curl->easy_perform(handle);
    if (state.requestsMade > 1) {
        // The server may have acted on an earlier send: the answer may describe what that
        // send did.
        request->noteAnswerLost();
    }
    long httpCode = 0;
    curl->easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &httpCode);
    if (result == CURLE_OK && state.chunks && state.chunks->status() != marlode::decode_status::done) {
        // libcurl took as the body's end what the reading of the chunks did not.
        state.chunksRefused = true;
    }
    // libcurl ends a transfer whose head the peer's close cut short, after its status line,
    // as one that succeeded, with the fields that came whole. No head that did not end is an
    // answer, wherever the cut falls: the service did not answer, as on the other transports.
    const bool headCut = result == CURLE_OK && !state.finalHeadRead && state.protocolError < 0 &&
                         state.unreadableHead == marlode::head_fault::none;
    if (headCut) {
        result = CURLE_PARTIAL_FILE;  // the handle goes, with its connection
    }

    long tunnelCode = 0;
    curl->easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &tunnelCode);

    if (result == CURLE_OK && !state.chunksRefused &&
        marlode::status_kind_of(static_cast<int>(httpCode)) == marlode::status_kind::success) {
        const std::span<char> target = request->getRespBodyView();
        if (!target.empty() && static_cast<uint64_t>(state.received) != target.size()) {
            // The body ended, as its framing said, before it filled the caller's buffer: what
            // the buffer holds past the body was never sent.
            response->setBody(std::make_shared<std::string>(target.data(), static_cast<size_t>(state.received)));
            response->setStatus(WdoCode::HttpBodySizeMismatch,
                                std::make_shared<std::string>(
                                    " ERROR_CODE : 3009. client expected size:" + std::to_string(target.size()) +
                                    ", got size:" + std::to_string(state.received)));
            VLOG(99) << "Failed to send request to " << loggedUrl << ", a body shorter than the caller's buffer";
            return;
        }
        response->getBody();
        VLOG(99) << "Successful send request to " << loggedUrl;
        return;
    }
    int status = WdoCode::HttpFailure;
    std::string message;
    if (result != CURLE_OK && tunnelCode != 0 &&
        marlode::status_kind_of(static_cast<int>(tunnelCode)) != marlode::status_kind::success) {
        // The proxy refused the tunnel: its status is the proxy's, and the service was never
        // reached. It fails as a connection that could not be made, whatever the status.
        message = std::string(curl->easy_strerror(CURLE_COULDNT_CONNECT)) + ": the proxy " + proxyOf(curl, handle) +
                  " refused the tunnel with HTTP " + std::to_string(tunnelCode);
    } else if (state.unreadableHead != marlode::head_fault::none) {
        // The aborted transfer leaves the handle for a fresh one, which closes the connection.
        status = WdoCode::HttpFailure;
        message = marlode::unreadable_answer_text(state.unreadableHead) +
                  " ERROR_CODE : " + std::to_string(WdoCode::HttpFailure);
        result = result == CURLE_OK ? CURLE_WEIRD_SERVER_REPLY : result;
    } else if (headCut) {
        status = WdoCode::HttpFailure;
        message = "Connection closed before the whole head of the answer arrived";
    } else if (state.chunksRefused) {
        // The aborted transfer leaves the handle for a fresh one, which closes the connection.
        status = WdoCode::HttpFailure;
        message = "a chunked body whose framing cannot be read";
        result = result == CURLE_OK ? CURLE_WEIRD_SERVER_REPLY : result;
    } else if (const bool headRefused = result == CURLE_WEIRD_SERVER_REPLY || result == CURLE_UNSUPPORTED_PROTOCOL ||
                                        result == CURLE_OUT_OF_MEMORY;
               headRefused && !state.finalHeadRead && requestSent(curl, handle)) {
        // libcurl refused a line of the head itself, before handing it to the shared reading:
        // a line past its own bound, a version or a length it does not take. The answer is one
        // that cannot be read, as on the other transports.
        status = WdoCode::HttpFailure;
        if (result == CURLE_OUT_OF_MEMORY) {
            message = marlode::unreadable_answer_text(marlode::head_fault::head_too_large);
        } else if (result == CURLE_UNSUPPORTED_PROTOCOL) {
            message = marlode::unreadable_answer_text(marlode::head_fault::status_line);
        } else {
            message = std::string(marlode::kUnreadableAnswerStart).append(", with ").append(errorBuffer);
        }
        message.append(" ERROR_CODE : ").append(std::to_string(WdoCode::HttpFailure));
    } else if (state.protocolError >= 0 || (result == CURLE_OK && WdoHttpErrorMapping::isProtocolError(httpCode))) {
        // The aborted transfer (result is not OK) leaves the handle for a fresh one, which
        // closes the connection.
        std::tie(status, message) = WdoHttpErrorMapping::protocolError(
            state.protocolError >= 0 ? state.protocolError : static_cast<int>(httpCode));
        result = result == CURLE_OK ? CURLE_WEIRD_SERVER_REPLY : result;
    } else if (WdoHttpErrorMapping::isHttpError(static_cast<int>(httpCode))) {
        const std::string body = response->getBodyView().data() != nullptr ? *response->getBody() : std::string();
        message = curlStatusMessage(static_cast<int>(httpCode), body, status);
    } else {
        message = curl->easy_strerror(result);
        const bool tlsFailed = result == CURLE_PEER_FAILED_VERIFICATION || result == CURLE_SSL_CONNECT_ERROR ||
                               result == CURLE_SSL_CACERT_BADFILE;
        // A failed TLS says its reason once, in the TLS text below.
        if (result != CURLE_OK && !tlsFailed && errorBuffer[0] != '\0') {
            message.append(": ").append(errorBuffer);
        }
        if (tlsFailed) {
            // The transfer is checked against the CA file set above.
            const char* trusted = caFile.empty() ? curl->version_info(CURLVERSION_NOW)->cainfo : caFile.c_str();
            message.append(WdoHttpClient::tlsFailureText(
                errorBuffer[0] != '\0' ? std::string_view(errorBuffer) : std::string_view(curl->easy_strerror(result)),
                result != CURLE_SSL_CONNECT_ERROR,
                std::string(caFile.empty() ? "the built-in CA file " : "https.ca.file ") + wcomOrNull(trusted)));
        }
    }
    response->setStatus(status, std::make_shared<std::string>(message));
    VLOG(99) << "Failed to send request to " << loggedUrl << ", Error " << WcomSecretMask::maskUrlSecrets(message);
}
