#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <string>
#include <unordered_map>

#include "coroutine/coro_http/coro_http_client.h"

using marlode::coro_http_client;
using marlode::http_method;
using marlode::req_content_type;
using marlode::req_context;

namespace {

struct HeadCase {
    std::string name;
    std::string url;
    http_method method;
    req_content_type type;
    std::string body;
    std::unordered_map<std::string, std::string> clientHeaders;
    std::unordered_map<std::string, std::string> requestHeaders;
    bool isChunked;
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

}  // namespace

TEST(CoroHttpHead, BuilderLinesAndOrder) {
    const HeadCase cases[] = {
        {"empty path",
         "http://h",
         http_method::GET,
         req_content_type::none,
         "",
         {},
         {},
         false,
         {"GET / HTTP/1.1\r\nHost:h\r\n", "Connection: keep-alive\r\n"},
         {"Content-Length"}},
        {"query and non-default port",
         "http://h:8080/p?q=1",
         http_method::GET,
         req_content_type::none,
         "",
         {},
         {},
         false,
         {"GET /p?q=1 HTTP/1.1\r\nHost:h:8080\r\n"},
         {}},
        {"default https port dropped",
         "https://h:443/p",
         http_method::GET,
         req_content_type::none,
         "",
         {},
         {},
         false,
         {"Host:h\r\n"},
         {"Host:h:443"}},
        {"per-request map replaces Host",
         "http://h/p",
         http_method::GET,
         req_content_type::none,
         "",
         {},
         {{"X-A", "1"}},
         false,
         {"GET /p HTTP/1.1\r\nX-A: 1\r\n"},
         {"Host:"}},
        {"lower-case host does not stop Host",
         "http://h/",
         http_method::GET,
         req_content_type::none,
         "",
         {{"host", "other"}},
         {},
         false,
         {"Host:h\r\n", "host: other\r\n"},
         {}},
        {"content type overwrites",
         "http://h/",
         http_method::POST,
         req_content_type::json,
         "",
         {{"Content-Type", "x/y"}},
         {},
         false,
         {"Content-Type: application/json; charset=UTF-8\r\n", "Content-Length: 0\r\n"},
         {"x/y"}},
        {"own Connection kept",
         "http://h/",
         http_method::PUT,
         req_content_type::none,
         "",
         {{"Connection", "close"}},
         {},
         false,
         {"Connection: close\r\n", "Content-Length: 0\r\n"},
         {"keep-alive"}},
        {"multipart POST without body",
         "http://h/",
         http_method::POST,
         req_content_type::multipart,
         "",
         {},
         {},
         false,
         {"boundary=--MarlodeBoundary2B8FAF4A80EDB307\r\n"},
         {"Content-Length"}},
        {"body length",
         "http://h/",
         http_method::DELETE,
         req_content_type::none,
         "12345",
         {},
         {},
         false,
         {"Content-Length: 5\r\n"},
         {}},
        {"chunked upload has no length",
         "http://h/",
         http_method::PUT,
         req_content_type::text,
         "",
         {},
         {},
         true,
         {},
         {"Content-Length"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        asio::io_context io;
        coro_http_client client(io.get_executor());
        for (const auto& [k, v] : c.clientHeaders) {
            client.add_header(k, v);
        }
        marlode::uri_t u;
        ASSERT_TRUE(u.parse_from(c.url.c_str()));
        req_context<std::string> ctx(c.type, "", c.body);
        std::string head = client.build_request_header(u, c.method, ctx, c.isChunked, c.requestHeaders);
        EXPECT_EQ(head.size() - 4, head.find("\r\n\r\n"));  // one empty line, at the end
        for (const auto& p : c.present) {
            EXPECT_NE(std::string::npos, head.find(p)) << head;
        }
        for (const auto& a : c.absent) {
            EXPECT_EQ(std::string::npos, head.find(a)) << head;
        }
    }
}

TEST(CoroHttpHead, ProxyFormsAndConfiguration) {
    asio::io_context io;
    coro_http_client client(io.get_executor());
    coro_http_client::config conf;
    conf.proxy_port = "3128";  // without a host: ignored
    conf.proxy_user = "u";     // without a password: no Basic line
    ASSERT_TRUE(client.init_config(conf));
    marlode::resp_data data;
    auto [ok, u] = client.handle_uri(data, std::string("http://h/a"));
    ASSERT_TRUE(ok);
    EXPECT_EQ("/a", u.path);

    conf.proxy_host = "proxy";
    conf.proxy_password = "p";
    conf.proxy_token = "t";
    ASSERT_TRUE(client.init_config(conf));
    const std::pair<std::string, std::string> targets[] = {
        {"http://h", "http://h:80/"},
        {"http://h:8080/a", "http://h:8080/a"},
        {"http://h:443/a", "http://h:443/a"},  // the scheme stays the URL's own
    };
    for (const auto& [url, target] : targets) {
        auto [good, v] = client.handle_uri(data, url);
        ASSERT_TRUE(good);
        EXPECT_EQ(target, v.path);
        std::string head = client.build_request_header(v, http_method::GET, req_context<std::string>{}, false, {});
        EXPECT_NE(std::string::npos, head.find("Proxy-Authorization: Basic dTpw\r\nProxy-Authorization: Bearer t\r\n"));
    }
    // https keeps its path: it goes through a tunnel, and no credentials go inside it.
    auto [secure, s] = client.handle_uri(data, std::string("https://h/a"));
    ASSERT_TRUE(secure);
    EXPECT_EQ("/a", s.path);
    std::string head = client.build_request_header(s, http_method::GET, req_context<std::string>{}, false, {});
    EXPECT_EQ(std::string::npos, head.find("Proxy-Authorization"));

    EXPECT_FALSE(coro_http_client::has_schema("HTTP://a"));
    EXPECT_FALSE(coro_http_client::has_schema(""));
    EXPECT_TRUE(coro_http_client::has_schema("wss://a"));
    auto [bad, none] = client.handle_uri(data, std::string("http://h/a b"));
    EXPECT_FALSE(bad);
    EXPECT_EQ(std::errc::protocol_error, data.net_error);
    EXPECT_EQ(404, data.status);
}
