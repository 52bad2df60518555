#pragma once

#include <memory>
#include <string>

// A quick URL split: scheme "://" [userinfo "@"] host [":" port] [path] ["?" query].
// Never fails: a text without "://" or with blanks inside is marked invalid, and the getters
// then give empty parts. Immutable after construction.
class WcomFastUrl {
public:
    explicit WcomFastUrl(const std::string& text);

    bool isValid() const { return valid_; }
    const std::string& getScheme() const { return scheme_; }
    const std::string& getUserInfo() const { return userInfo_; }
    const std::string& getHost() const { return host_; }
    const std::string& getPort() const { return port_; }
    // The path without one trailing '/', except for "/" itself; empty when invalid.
    std::string getPath() const;
    const std::string& getQuery() const { return query_; }

private:
    std::string text_;
    bool valid_ = false;
    std::string scheme_;
    std::string userInfo_;
    std::string host_;
    std::string port_;
    std::string path_;
    std::string query_;
};
