#pragma once

#include <string>

namespace wirax::testing {

// Makes, with the openssl command, a CA for one test run and a server certificate signed by
// it, in dir: ca.pem, server.pem and server.key (P-256 keys, valid for two days).
// subjectAltName names the server, e.g. "DNS:localhost" or "IP:127.0.0.1". "" or the reason
// it failed.
std::string makeTestCertificates(const std::string& dir, const std::string& subjectAltName);

}  // namespace wirax::testing
