/*
 * Builds one shell command line that makes a CA and a server certificate signed by it, and runs it
 * with std::system. The steps are chained with &&, so the first one that fails decides the exit
 * status, which becomes "" or one fixed message.
 */
#include "testing/cpp/TestCertificates.h"

#include <cstdlib>

namespace wirax::testing {

std::string makeTestCertificates(const std::string& dir, const std::string& subjectAltName) {
    // The subject alternative name goes in at the signing step through ext.cnf, because openssl
    // x509 -req does not take it over from the request by itself.
    const std::string script = "cd '" + dir +
                               "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
                               " -keyout ca.key -out ca.pem -days 2 -subj /CN=wirax-test-ca"
                               " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
                               " -keyout server.key -out server.csr -subj /CN=wirax-test-server"
                               " && printf 'subjectAltName=" +
                               subjectAltName +
                               "\\n' > ext.cnf"
                               " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
                               " -out server.pem -days 2 -extfile ext.cnf";
    // The parentheses group the chain, so the redirection covers the output of all the steps and
    // not just the last one.
    const std::string quiet = "(" + script + ") >/dev/null 2>&1";
    return std::system(quiet.c_str()) == 0 ? std::string() : "openssl could not make the test certificates";
}

}  // namespace wirax::testing
