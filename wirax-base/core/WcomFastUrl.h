#pragma once

#include <cstdint>
#include <string>

// A URL taken apart in one forward pass: scheme, user info, host, port, path and query,
// with the host split into an object store's bucket and endpoint ("bucket.endpoint"; an
// "s3" host is never split). A plain value: built from a text, then read. A text that is
// not an acceptable URL leaves the value invalid: its getters give empty strings and
// getPort gives -1. Nothing is logged here.
class WcomFastUrl {
public:
    explicit WcomFastUrl(const std::string& text);
    virtual ~WcomFastUrl() = default;

    std::string getScheme() const;
    std::string getUserInfo() const;
    std::string getHost() const;
    // The path exactly as parsed ("/" when the URL has none).
    std::string getRawPath() const;
    // The raw path less one trailing '/', unless it is "/".
    std::string getPath() const;
    std::string getQuery() const;
    std::string getBucket() const;
    std::string getEndpoint() const;
    int32_t getPort() const;
    bool isValid() const { return valid; }

    // scheme://[userinfo@]host[:port]path, without the query.
    std::string toString() const;
    // scheme://[userinfo@]host[:port]
    std::string getRoot() const;
    // [userinfo@]host[:port]
    std::string getAuthority() const;

    // Each replaces one member only: no parse, no change of validity, bucket or endpoint.
    void setScheme(const std::string& value) { scheme = value; }
    void setUserInfo(const std::string& value) { userInfo = value; }
    void setHost(const std::string& value) { host = value; }
    void setPath(const std::string& value) { path = value; }
    void setQurey(const std::string& value) { query = value; }
    void setPort(int value) { port = value; }

private:
    void parseUrl(const std::string& text);

    bool valid = true;
    std::string url;
    std::string scheme;
    std::string userInfo;
    std::string host;
    int32_t port = -1;
    std::string path;
    std::string query;
    std::string bucket;
    std::string endpoint;
};
