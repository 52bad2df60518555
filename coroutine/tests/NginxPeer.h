#pragma once

#include <string>

#include "testing/cpp/NginxProcess.h"

namespace coro_test {

// The coroutine client's nginx (the test servers' launcher): a plain and a TLS port on
// loopback, the TLS certificate naming "localhost" only; PUT and DELETE under /up/, 'zz'
// replaced by 'yy' under /sub/, connections closed after each answer under /close/, and
// X-Conn naming the connection of every answer.
class NginxPeer : public wirax::testing::NginxProcess {
public:
    NginxPeer() : NginxProcess(kServerBlock, /*tls=*/true) {}

    int plainPort() const { return port(); }
    std::string plainUrl(const std::string& path) const { return baseUrl() + path; }

private:
    static constexpr char kServerBlock[] = R"(
    keepalive_requests 100000;
    sendfile on;
    add_header X-Conn $connection always;
    location /up/ { dav_methods PUT DELETE; create_full_put_path on; client_max_body_size 0; }
    location /sub/ { sub_filter 'zz' 'yy'; sub_filter_once off; sub_filter_types *; }
    location /close/ { keepalive_timeout 0; }
)";
};

}  // namespace coro_test
