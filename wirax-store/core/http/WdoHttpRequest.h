#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

// The request method of one exchange. Transports send any other value as their own
// "no method" (curl: a GET) and log it as "UNKNOWN".
enum WdoHttpMethod : int32_t {
    GET = 0,
    HEAD = 1,
    PUT = 2,
    POST = 3,
    DELETE = 4,
};

// The transport-neutral description of one HTTP request. Protocol clients fill it (or a
// subclass) and the HTTP client facade hands it to the transport, which only reads it.
// A body comes from exactly one source: the local file range when a path is set, else the
// body string, else the body view into caller memory. The response body may be written
// straight into a caller-owned string or buffer (the response-body target).
// Not locked: one exchange uses a request at a time.
class WdoHttpRequest {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using HeaderMap = std::unordered_map<std::string, StringPtr>;

    WdoHttpRequest();
    virtual ~WdoHttpRequest() = default;

    void setUrl(StringPtr url) { url_ = std::move(url); }
    StringPtr getUrl() const { return url_; }
    void setRootUrl(StringPtr rootUrl) { rootUrl_ = std::move(rootUrl); }
    // The root URL when set and non-empty; else the scheme and authority of the URL
    // (computed, not stored); else the root URL as it is.
    StringPtr getRootUrl() const;
    void setHost(StringPtr host) { host_ = std::move(host); }
    // The same rule with the host and the URL's host part.
    StringPtr getHost() const;

    void setMethod(WdoHttpMethod method) { method_ = method; }
    WdoHttpMethod getMethod() const { return method_; }

    HeaderMap& getHeaders() { return headers_; }
    // Replaces an earlier value of the same (case-sensitive) name; name must not be empty.
    void setHeader(StringPtr name, StringPtr value);
    // The value, or a new empty string when absent (the map is not changed).
    StringPtr getHeader(const StringPtr& name) const;

    // Stores the string and points the body view at it.
    void setBody(StringPtr body);
    // The view only; an earlier body string stays.
    void setBodyView(std::string_view view) { bodyView_ = view; }
    std::string_view getBodyView() const { return bodyView_; }
    // The body string; built once from the view when there is none.
    StringPtr getBody();

    // The bytes of the memory body without building a string: the body string when one
    // is set, else the view.
    std::string_view getBodyBytes() const { return body_ ? std::string_view(*body_) : bodyView_; }

    // The body is `length` bytes of the file at `path` from byte `offset` (length first).
    void setBodyWithLocalFile(StringPtr path, int64_t length, uint64_t offset);
    StringPtr getBodyWithLocalFile() const { return localFilePath_; }
    int64_t getBodySizeWithLocalFile() const { return localFileLength_; }
    uint64_t getOffsetWithLocalFile() const { return localFileOffset_; }
    bool isBodyWithLocalFile() const { return localFilePath_ && !localFilePath_->empty(); }

    void setChunkedUpload(bool chunked) { chunkedUpload_ = chunked; }
    bool isChunkedUpload() const { return chunkedUpload_; }

    // The caller's string becomes the response-body target; its current size is the room.
    void setRespBody(StringPtr respBody);
    // Drops any target string; the caller's buffer becomes the target.
    void setRespBodyView(std::span<char> view);
    // The target buffer; a target string whose size changed is first resized to the view.
    std::span<char> getRespBodyView();
    StringPtr getRespBody();

    // The time-out of this one request in ms; 0 (the default) leaves the client's own. Lets
    // requests with different time-outs share one client.
    void setTimeoutMs(int64_t timeoutMs) { timeoutMs_ = timeoutMs; }
    int64_t getTimeoutMs() const { return timeoutMs_; }

    // Set when an attempt of this request went out and its answer never came (the connection
    // closed or the exchange timed out) and the request was sent again: the server may have
    // acted on the lost attempt, so a later answer may describe a state that attempt made.
    void noteAnswerLost() { answerLost_ = true; }
    bool isAnswerLost() const { return answerLost_; }

    // "GHX WiraxFS " and the product version; transports start their user agent from it.
    static StringPtr getDefaultUserAgent();

private:
    void syncRespBodySize();

    HeaderMap headers_;
    StringPtr url_;
    StringPtr rootUrl_;
    StringPtr host_;
    StringPtr body_;
    std::string_view bodyView_;
    bool chunkedUpload_ = false;
    StringPtr localFilePath_;
    StringPtr respBody_;
    std::span<char> respBodyView_;
    int64_t localFileLength_ = -1;
    uint64_t localFileOffset_ = 0;
    int64_t timeoutMs_ = 0;
    WdoHttpMethod method_ = GET;
    bool answerLost_ = false;
};
