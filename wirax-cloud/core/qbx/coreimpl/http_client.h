// The wide-table client's transport: one HTTP/1.1 POST per exchange over pooled, reusable
// connections. HttpClient is shared by every thread of a client (its own mutex guards the
// idle list and the count); an HttpConnection is used by one request on one thread at a time
// and is not locked. A send never repeats itself: retrying is the request pipeline's choice.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "coroutine/coro_http/answer_head.h"

namespace tavlon::lorvane {

// Orders header names without regard to case, so a peer or proxy that changes the case of
// a response header cannot hide it.
struct CaseInsensitiveLess {
    using is_transparent = void;
    bool operator()(const std::string& left, const std::string& right) const;
};

using ResponseHeaderMap = std::map<std::string, std::string, CaseInsensitiveLess>;

class HttpConfig {
public:
    HttpConfig() = default;

    int GetMaxConnections() const { return mMaxConnections; }
    int GetConnectTimeoutInMS() const { return mConnectTimeoutInMS; }
    int GetRequestTimeoutInMS() const { return mRequestTimeoutInMS; }
    bool GetEnableKeepAlive() const { return mEnableKeepAlive; }
    bool getEnableHttps() const { return mEnableHttps; }

    // Each refuses a value out of range with QBXClientException and keeps the setting.
    void SetMaxConnections(int maxConnections);
    void SetConnectTimeoutInMS(int connectTimeoutInMS);
    void SetRequestTimeoutInMS(int requestTimeoutInMS);
    void SetEnableKeepAlive(bool enableKeepAlive) { mEnableKeepAlive = enableKeepAlive; }
    void setEnableHttps(bool enableHttps) { mEnableHttps = enableHttps; }

private:
    int mMaxConnections = 5000;
    int mConnectTimeoutInMS = 2000;
    int mRequestTimeoutInMS = 10000;
    bool mEnableKeepAlive = true;
    bool mEnableHttps = false;
};

class HttpConnection {
public:
    enum HttpMethod { GET = 0, POST = 1 };

    // Statuses SendRequest reports when no HTTP answer came.
    static constexpr int32_t kStatusChannelInitFailed = -1;
    static constexpr int32_t kStatusTimedOut = -1008;
    static constexpr int32_t kStatusConnectFailed = -1009;
    static constexpr int32_t kStatusTlsFailed = -1010;
    static constexpr int32_t kStatusBadAnswer = -1011;
    static constexpr int32_t kStatusClosed = -1014;
    static constexpr int32_t kStatusBadRequest = -1015;

    // Bounds of an answer, those of every transport: a larger head or body is a failed
    // exchange, never read whole.
    static constexpr uint32_t kMaxResponseHeaderBytes = marlode::kMaxAnswerHeadBytes;
    static constexpr uint64_t kMaxResponseBodyBytes = marlode::kMaxAnswerBodyBytes;

    static constexpr const char* kUserAgentValue = "GHX WiraxFS";

    HttpConnection(int connectTimeoutInMS, int requestTimeoutInMS, bool enableHttps);
    ~HttpConnection();

    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    void SetURL(const std::string& url) { mUrl = url; }
    const std::string& GetURL() const { return mUrl; }
    void SetRequestBody(const std::string& body) { mRequestBody = body; }
    const std::string& GetRequestBody() const { return mRequestBody; }
    void SetHttpMethod(HttpMethod method) { mMethod = method; }
    HttpMethod GetHttpMethod() const { return mMethod; }

    // Inserts the header or replaces the value of the header of that exact name.
    void AddRequestHeader(const std::string& name, const std::string& value);
    // Inserts every header whose name is not present yet; present names keep their value.
    void SetRequestHeaders(const std::map<std::string, std::string>& headers);
    const std::map<std::string, std::string>& GetRequestHeaders() const { return mRequestHeaders; }

    // One exchange: 200 for any 2xx answer, the status of any other answer, or a negative
    // kStatus... value when no HTTP answer came. The answer's headers and body are kept
    // after a failure too, so the service's error message can be read.
    int32_t SendRequest();

    int32_t GetResponseStatus() const { return mResponseStatus; }
    const ResponseHeaderMap& GetResponseHeaders() const { return mResponseHeaders; }
    const std::string& GetResponseBody() const { return mResponseBody; }
    // The transport's error text of the last failed exchange.
    const std::string& GetCurlMessage() const { return mErrorText; }

    // Ready for another request: URL, headers, bodies, status and error text emptied, the
    // channel to be set up again from the next URL. An open socket to the same peer is kept.
    void Reset();

    // How many times the channel was set up (a test hook: a channel is set up once per
    // borrower, not once per send).
    int GetChannelInitCount() const { return mChannelInitCount; }

    // Removes spaces, carriage returns and line feeds from both ends; tabs stay.
    static void StringTrim(std::string* text);

private:
    struct Transport;

    bool InitChannel();
    int32_t Fail(int32_t status, const std::string& text);

    int mConnectTimeoutInMS;
    int mRequestTimeoutInMS;
    bool mEnableHttps;
    bool mChannelReady = false;
    int mChannelInitCount = 0;
    HttpMethod mMethod = POST;
    std::string mUrl;
    std::string mRequestBody;
    std::string mResponseBody;
    std::string mErrorText;
    std::map<std::string, std::string> mRequestHeaders;
    ResponseHeaderMap mResponseHeaders;
    int32_t mResponseStatus = 0;
    std::unique_ptr<Transport> mTransport;
};

class HttpClient {
public:
    explicit HttpClient(const HttpConfig& config);
    ~HttpClient();

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The most recently returned idle connection, reset; or a new one; or null at the limit.
    HttpConnection* GetConnection();
    // Gives a borrowed connection back (destroyed when keep-alive is off; a quarter of the
    // idle ones are destroyed when more than half of all connections stand idle).
    void AddConnection(HttpConnection* connection);
    // Destroys a borrowed connection instead of giving it back.
    void FreeConnection(HttpConnection* connection);

    const HttpConfig& GetConfig() const { return mConfig; }
    int GetTotalConnections() const;
    int GetIdleConnections() const;

private:
    HttpConnection* NewConnection();

    const HttpConfig mConfig;
    mutable std::mutex mMutex;
    std::deque<HttpConnection*> mIdle;  // most recently returned first
    int32_t mTotal = 0;
};

}  // namespace tavlon::lorvane
