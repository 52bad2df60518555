// What the built program prints of what the services said or did not say: secrets a service
// echoes are masked in every field at every verbosity, every line that quotes a service is
// bounded however its words are spaced, and a service that does not answer is named, both while
// the command waits for it and in the error line it ends with.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "testing/cpp/ScratchDir.h"
#include "testing/cpp/TestCertificates.h"
#include "wfs-tools-nextarch/tests/WfsFsckProgramSuite.h"
#include "wirax-base/core/WcomBase64Util.h"
#include "wirax-base/core/WcomShownText.h"

namespace wfs_service_text_program_test {

using wfs_tools_testing::ProgramRun;

// Every byte but letters and digits as %XX, as the namespace service encodes an error text.
std::string percentEncoded(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[4];
            std::snprintf(hex, sizeof(hex), "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// The text as a JSON string's contents.
std::string jsonText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// The lines of `text` that start with `prefix`.
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    for (size_t at = 0; at < text.size();) {
        auto end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
        at = end + 1;
    }
    return found;
}

// The line of `text` that holds position `at`, for a failure message.
std::string lineAround(const std::string& text, size_t at) {
    if (at == std::string::npos) return {};
    const auto start = text.rfind('\n', at);
    const auto end = text.find('\n', at);
    const size_t first = start == std::string::npos ? 0 : start + 1;
    return text.substr(first, (end == std::string::npos ? text.size() : end) - first);
}

// A local port nothing listens on.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

class WfsServiceTextProgramTest : public wfs_tools_testing::FsckProgramSuite {
protected:
    // The suite's configuration with `keys`, and the log written at `verbosity`.
    void configure(const std::map<std::string, std::string>& keys, int verbosity = 0) {
        writeConfig(keys);
        const auto path = configDir() / "wiraxfs.cfg";
        std::ifstream in(path);
        std::string text(std::istreambuf_iterator<char>(in), {});
        in.close();
        text.insert(text.find("[client]"), "logger.verbose = " + std::to_string(verbosity) + "\n");
        std::ofstream(path) << text;
    }

    // The namespace service answers every getMigFileInfo with errCode 30001 and `errMsg`.
    static void namespaceRefuses(const std::string& errMsg) {
        ASSERT_TRUE(namespaceService().addFault(
            R"({"method": "POST", "headers": {"x-kvy-hdfs-extend-field": "getMigFileInfo"}, "count": -1,
                "status": 200, "reply_headers": {"x-kvy-request-id": "rq-1"},
                "body": "<response><errCode>30001</errCode><errMsg>)" +
            percentEncoded(errMsg) + R"(</errMsg></response>"})"));
    }

    std::string logs() const {
        std::string all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(configDir() / "logs")) {
            if (entry.is_regular_file()) {
                std::ifstream in(entry.path());
                all += std::string(std::istreambuf_iterator<char>(in), {});
            }
        }
        return all;
    }

    ProgramRun getInfo() const { return run({"-getMigFileInfo", "-path", uriOf("/m")}); }
};

// An error text of the namespace service that echoes the request's credentials, in any of
// the forms a service may echo them, shows none of them on standard output, standard error or
// in the log, at every verbosity; the error line still says what was refused.
TEST_F(WfsServiceTextProgramTest, SecretsEchoedInTheNamespaceErrorTextAreMaskedAtEveryVerbosity) {
    struct Case {
        const char* field;
        std::string errMsg;
        std::vector<std::string> secrets;
    };
    const Case cases[] = {
        {"JSON error text", R"({"AccessKeySecret":"SeCrEt1x","SecurityToken":"ToKeN1x"})", {"SeCrEt1x", "ToKeN1x"}},
        {"query string", "GET /m?SecurityToken=ToKeN2x&Signature=SiGn2x&x=1", {"ToKeN2x", "SiGn2x"}},
        {"header line", "refused x-kvy-security-token: ToKeN3x", {"ToKeN3x"}},
    };
    inodes(R"([{"path": "/m", "length": 9, "storagePolicy": 67, "fileId": 500}])");
    for (const auto& c : cases) {
        for (const int verbosity : {0, 1, 9, 99}) {
            SCOPED_TRACE(std::string(c.field) + " at verbosity " + std::to_string(verbosity));
            ASSERT_EQ(namespaceService().request("DELETE", "/__control/fault").status, 200);
            namespaceRefuses(c.errMsg);
            std::filesystem::remove_all(configDir() / "logs");
            std::filesystem::create_directories(configDir() / "logs");
            configure({}, verbosity);
            const auto result = getInfo();
            EXPECT_EQ(result.exit, 1) << result.out;
            const auto errors = linesStartingWith(result.out, "ERROR: code=30001, message=");
            ASSERT_EQ(errors.size(), 1u) << result.out;
            EXPECT_NE(errors[0].find("******"), std::string::npos) << errors[0];
            const std::string log = logs();
            for (const auto& secret : c.secrets) {
                EXPECT_EQ(result.out.find(secret), std::string::npos) << result.out;
                EXPECT_EQ(result.err.find(secret), std::string::npos) << result.err;
                EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in the log";
            }
        }
    }
}

// Every kind of line that quotes a service stays within one bound when the service's text is
// 100 kB of short words, which no cut of long words shortens.
TEST_F(WfsServiceTextProgramTest, EveryLineQuotingAServiceIsBoundedHoweverItsWordsAreSpaced) {
    std::string words;
    while (words.size() < 100000) words += "ab ";
    // The service's text, the marker of its cut included, and room for the line's own words
    // (the code, the object's URL, the service's address, a request id).
    const size_t bound = WcomShownText::kMaxServiceTextBytes + 1024;
    struct Case {
        const char* kind;
        std::string prefix;  // of the line looked for
        bool standardError;
    };
    const std::string block = std::string(kDataDir) + "/.tqrdata/70";
    const Case cases[] = {
        {"ERROR", "ERROR: code=30001, message=", false},
        {"Info", "Info: ", false},
        {"Failed to restore", "Failed to restore kvy://", false},
        {"WARN", "WARN: namespace service ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_EQ(namespaceService().request("POST", "/__control/reset").status, 200);
        ASSERT_EQ(namespaceService()
                      .request("POST", "/__control/access",
                               std::string(R"({"accessInfo": {"dataUri": "kvy://)") + kBucket + "/" + kDataDir +
                                   R"(", "dataEndpoint": ")" + objectStore().endpoint() + R"("}})")
                      .status,
                  200);
        configure({{"retry.count", "2"}});
        ProgramRun result;
        const std::string kind = c.kind;
        if (kind == "ERROR") {
            inodes(R"([{"path": "/m", "length": 9, "fileId": 500}])");
            namespaceRefuses(words);
            result = getInfo();
        } else if (kind == "Info") {
            inodes(R"([{"path": "/m", "length": 9, "fileId": 500, "owner": ")" + words + R"("}])");
            result = getInfo();
        } else if (kind == "Failed to restore") {
            objects(R"([{"key": ")" + block + R"(/0", "size": 3, "storage_class": "Archive"}])");
            // In the error document only: a header of 100 kB is no answer a transport takes.
            ASSERT_TRUE(objectStore().addFault(
                R"({"method": "POST", "path_regex": "\\?restore", "status": 409, "count": 1,
                    "body": "<Error><Code>InvalidObjectState</Code><Message>)" +
                words + R"(</Message></Error>"})"));
            result = run({"-restoreBlock", "-tqrUri", rootUri(), "-block", block});
        } else {
            inodes(R"([{"path": "/m", "length": 9, "fileId": 500}])");
            ASSERT_TRUE(namespaceService().addFault(
                R"({"method": "POST", "headers": {"x-kvy-hdfs-extend-field": "getMigFileInfo"}, "count": 1,
                    "status": 503, "body": ")" +
                jsonText(words) + R"("})"));
            result = getInfo();
        }
        const auto lines = linesStartingWith(c.standardError ? result.err : result.out, c.prefix);
        ASSERT_EQ(lines.size(), 1u) << result.out.substr(0, 2000) << "\n" << result.err.substr(0, 2000);
        EXPECT_LE(lines[0].size(), bound);
        // The service's text was cut, with the marker that names its length.
        const auto marker = lines[0].find("...(");
        ASSERT_NE(marker, std::string::npos) << lines[0].substr(lines[0].size() - 300);
        EXPECT_NE(lines[0].find(" bytes)", marker), std::string::npos) << lines[0].substr(marker);
    }
}

// A namespace service that does not answer in time: the command says at its first failed
// attempt, on standard error and once, that it waits for the service at its address; its
// error line names the service and the address, with the time-out's code.
TEST_F(WfsServiceTextProgramTest, ANamespaceServiceThatDoesNotAnswerIsNamedWhileWaitedForAndInTheError) {
    inodes(R"([{"path": "/m", "length": 9, "fileId": 500}])");
    ASSERT_TRUE(namespaceService().addFault(
        R"({"method": "POST", "headers": {"x-kvy-hdfs-extend-field": "getMigFileInfo"}, "count": -1, "delay": 2})"));
    configure({{"retry.count", "3"}, {"timeout.millisecond", "300"}});
    const auto result = getInfo();
    EXPECT_EQ(result.exit, 1) << result.out;
    const std::string service = "namespace service ";
    const auto notices = linesStartingWith(result.err, "WARN: " + service);
    ASSERT_EQ(notices.size(), 1u) << result.err;
    EXPECT_NE(notices[0].find(namespaceService().endpoint()), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find("did not answer"), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find("retrying"), std::string::npos) << notices[0];
    const auto errors = linesStartingWith(result.out, "ERROR: code=30005, message=");
    ASSERT_EQ(errors.size(), 1u) << result.out;
    EXPECT_NE(errors[0].find(service), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(namespaceService().endpoint()), std::string::npos) << errors[0];
}

// An object store that refuses connections is named the same way, by its endpoint.
TEST_F(WfsServiceTextProgramTest, AnObjectStoreThatRefusesConnectionsIsNamedWhileWaitedForAndInTheError) {
    const int port = closedPort();
    ASSERT_GT(port, 0);
    const std::string dead = "127.0.0.1:" + std::to_string(port);
    ASSERT_EQ(namespaceService()
                  .request("POST", "/__control/access",
                           std::string(R"({"accessInfo": {"dataUri": "kvy://)") + kBucket + "/" + kDataDir +
                               R"(", "dataEndpoint": ")" + dead + R"("}})")
                  .status,
              200);
    configure({{"retry.count", "3"}, {"data.endpoint", dead}});
    const auto result = run({"-restoreBlock", "-tqrUri", rootUri(), "-block", std::string(kDataDir) + "/.tqrdata/1"});
    EXPECT_EQ(result.exit, 1) << result.out;
    const auto notices = linesStartingWith(result.err, "WARN: object store ");
    ASSERT_EQ(notices.size(), 1u) << result.err;
    EXPECT_NE(notices[0].find(dead), std::string::npos) << notices[0];
    const auto errors = linesStartingWith(result.out, "ERROR: ");
    ASSERT_EQ(errors.size(), 1u) << result.out;
    EXPECT_NE(errors[0].find("object store "), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(dead), std::string::npos) << errors[0];
}

// The canaries of the echo cases. The secret and the token are the ones the program signs
// with (held by value); the other tokens and the signature are not the program's own and are
// masked by the names they are echoed under. Every canary holds bytes that escaping changes.
constexpr char kHeldSecret[] = "SeCrEt/4Rt+Yv9Q";
constexpr char kHeldToken[] = "ToKeN8Hn/Kp+z=W";
constexpr char kSignature[] = "SiGnAtUrE5c2lnX";

// The token another key would carry, one per named form, so that a leak names its form.
std::string otherToken(int form) { return "OtHeRtOk" + std::to_string(form) + "n7Lm"; }

// Every form a service has echoed credentials in, joined into one text: the held values bare,
// percent-encoded, JSON- and XML-escaped; and other credentials under their names inside a
// JSON string, in single quotes, after "name:" and "name =", in a percent-encoded URL,
// XML-escaped, as a JSON member, and a signature named in free text.
std::string echoedForms() {
    const std::string secret = kHeldSecret;
    const std::string token = kHeldToken;
    const auto jsonEscaped = [](const std::string& text) {
        std::string out;
        for (const char c : text) {
            if (c == '/') out += '\\';
            out += c;
        }
        return out;
    };
    const auto xmlEscaped = [](const std::string& text) {
        std::string out;
        for (const char c : text) out += c == '/' ? std::string("&#x2F;") : c == '+' ? "&#43;" : std::string(1, c);
        return out;
    };
    const std::string forms[] = {
        "busy " + secret + " and " + token + " here",
        percentEncoded(secret) + " " + percentEncoded(token),
        R"({"m":")" + jsonEscaped(secret) + R"(","t":")" + jsonEscaped(token) + R"("})",
        "<m>" + xmlEscaped(secret) + "</m><t>" + xmlEscaped(token) + "</t>",
        R"({\"AccessKeySecret\":\")" + otherToken(1) + R"(\",\"SecurityToken\":\")" + otherToken(1) + R"(\"})",
        "{'AccessKeySecret': '" + otherToken(2) + "', 'SecurityToken': '" + otherToken(2) + "'}",
        "AccessKeySecret: " + otherToken(3) + "; SecurityToken: " + otherToken(3),
        "AccessKeySecret = " + otherToken(4) + ", SecurityToken = " + otherToken(4),
        "http%3A%2F%2Fh%2Fb%3FX-Kvy-Security-Token%3D" + otherToken(5) + "%26x%3D1",
        "&lt;SecurityToken&gt;" + otherToken(6) + "&lt;/SecurityToken&gt;",
        R"({"AccessKeySecret":")" + otherToken(7) + R"(","SecurityToken":")" + otherToken(7) + R"("})",
        std::string("SignatureProvided: ") + kSignature,
    };
    std::string all;
    for (const auto& form : forms) all += (all.empty() ? "" : " | ") + form;
    return all;
}

std::string base64(const std::string& text) {
    std::string out(static_cast<size_t>(WcomBase64Util::base64EncodeMaxLength(static_cast<int>(text.size()))), '\0');
    out.resize(static_cast<size_t>(WcomBase64Util::base64Encode(reinterpret_cast<const unsigned char*>(text.data()),
                                                                static_cast<int>(text.size()), out.data())));
    return out;
}

// What must never show: each canary as it is, and the held ones percent-encoded too.
std::vector<std::string> canaries() {
    std::vector<std::string> all{kHeldSecret, kHeldToken, percentEncoded(kHeldSecret), percentEncoded(kHeldToken),
                                 kSignature};
    for (int form = 1; form <= 7; ++form) all.push_back(otherToken(form));
    return all;
}

// A service echoing credentials in every field of every kind of answer, in every form at
// once, on every transport and at every verbosity: standard output, standard error, the log
// files and the metrics files show none of them, and the error line says the text was masked.
TEST_F(WfsServiceTextProgramTest, CredentialsEchoedInAnyFieldInAnyFormAreMaskedEverywhere) {
    const std::string echo = echoedForms();
    const std::string headers = R"("reply_headers": {"x-kvy-request-id": ")" + jsonText(echo) + R"(", "x-kvy-ec": ")" +
                                jsonText(echo) + R"("})";
    struct Kind {
        const char* name;
        bool objectStore;
        std::string fault;
        bool retried = false;  // a failure the command retries, and says so on standard error
    };
    const std::string getMigFileInfo = R"("method": "POST", "headers": {"x-kvy-hdfs-extend-field": "getMigFileInfo"})";
    const Kind kinds[] = {
        {"namespace error text", false,
         "{" + getMigFileInfo + R"(, "count": -1, "status": 200, )" + headers +
             R"(, "body": "<response><errCode>30001</errCode><errMsg>)" + percentEncoded(echo) +
             R"(</errMsg></response>"})"},
        {"namespace 500 body", false,
         "{" + getMigFileInfo + R"(, "count": -1, "status": 500, )" + headers + R"(, "body": ")" + jsonText(echo) +
             R"("})",
         true},
        {"namespace x-kvy-err", false,
         "{" + getMigFileInfo + R"(, "count": -1, "status": 403, "reply_headers": {"x-kvy-err": ")" + base64(echo) +
             R"(", "x-kvy-request-id": ")" + jsonText(echo) + R"("}})"},
        {"object store error document", true,
         R"({"method": "POST", "path_regex": "\\?restore", "count": -1, "status": 403, )" + headers +
             R"(, "body": "<Error><Code>)" + jsonText(echo) + "</Code><Message>" + jsonText(echo) +
             "</Message><RequestId>" + jsonText(echo) + "</RequestId><HostId>" + jsonText(echo) +
             R"(</HostId></Error>"})"},
    };
    const std::string keys =
        std::string(R"({"test-ak": {"secret": ")") + kHeldSecret + R"(", "token": ")" + kHeldToken + R"("}})";
    const std::string block = std::string(kDataDir) + "/.tqrdata/71";
    const auto metrics = configDir() / "metrics";
    // Every transport at every verbosity with the default retry count (at a short interval),
    // and the default retry count and interval on one.
    struct Setting {
        const char* transport;
        int verbosity;
        const char* retryInterval;
    };
    std::vector<Setting> settings;
    for (const char* transport : {"coro", "curl", "brpc"}) {
        for (const int verbosity : {0, 1, 9, 99}) settings.push_back({transport, verbosity, "10"});
    }
    settings.push_back({"coro", 0, "500"});
    for (const auto& kind : kinds) {
        for (const auto& [transport, verbosity, retryInterval] : settings) {
            SCOPED_TRACE(std::string(kind.name) + " on " + transport + " at verbosity " + std::to_string(verbosity) +
                         ", retry interval " + retryInterval);
            ASSERT_EQ(namespaceService().request("DELETE", "/__control/fault").status, 200);
            ASSERT_EQ(objectStore().request("DELETE", "/__control/fault").status, 200);
            ASSERT_EQ(namespaceService().request("POST", "/__control/keys", keys).status, 200);
            ASSERT_EQ(objectStore().request("POST", "/__control/keys", keys).status, 200);
            inodes(R"([{"path": "/m", "length": 9, "storagePolicy": 67, "fileId": 500}])");
            objects(R"([{"key": ")" + block + R"(", "size": 3, "storage_class": "Archive"}])");
            ASSERT_TRUE(kind.objectStore ? objectStore().addFault(kind.fault)
                                         : namespaceService().addFault(kind.fault));
            for (const auto& dir : {configDir() / "logs", metrics}) {
                std::filesystem::remove_all(dir);
                std::filesystem::create_directories(dir);
            }
            configure({{"accessKeySecret", kHeldSecret},
                       {"securityToken", kHeldToken},
                       {"retry.count", "5"},
                       {"retry.interval.millisecond", retryInterval},
                       {"http.impl", transport},
                       {"metrics.file.enable", "true"},
                       {"metrics.file.dir", metrics.string()},
                       {"metrics.file.interval.sec", "1"}},
                      verbosity);
            const auto result =
                kind.objectStore ? run({"-restoreBlock", "-tqrUri", rootUri(), "-block", block}) : getInfo();
            EXPECT_EQ(result.exit, 1) << result.out << result.err;
            EXPECT_NE(result.out.find("******"), std::string::npos) << result.out;
            if (kind.retried) {
                EXPECT_NE(result.err.find("WARN: namespace service "), std::string::npos) << result.err;
            }
            std::map<std::string, std::string> texts{{"standard output", result.out}, {"standard error", result.err}};
            for (const auto& dir : {configDir() / "logs", metrics}) {
                for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
                    if (!entry.is_regular_file()) continue;
                    std::ifstream in(entry.path());
                    texts[entry.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
                }
            }
            for (const auto& [where, text] : texts) {
                for (const auto& canary : canaries()) {
                    const auto at = text.find(canary);
                    EXPECT_EQ(at, std::string::npos) << canary << " in " << where << ": " << lineAround(text, at);
                }
            }
        }
    }
}

// The program's own secret and token carrying the bytes that end a value under a credential's
// name ('&', ';', '<', ',', '\'') and a run that reads as a percent escape ("%Ef"), echoed under
// credential names, percent-encoded and escaped twice: no part of either shows anywhere, on
// every transport, at the default and the most detailed verbosity, at the default retry count.
TEST_F(WfsServiceTextProgramTest, HeldCredentialsCarryingSeparatorsAreMaskedWholeUnderAnyName) {
    const std::string secret = "Ab12cd34%Ef56&gh78;Ij<90kl";
    const std::string token = "CAIStOkEn/+=Tk&9Lm,Qz'wR7x";
    const std::string echo = "AccessKeySecret: " + secret + "; SecurityToken: " + token +
                             " | AccessKeySecret = " + secret + ", SecurityToken = " + token +
                             " | SignatureProvided: " + secret + " | " + percentEncoded(secret) + " " +
                             percentEncoded(percentEncoded(token)) + " | https://h/b/k?" + token + "&x=1";
    const std::string getMigFileInfo = R"("method": "POST", "headers": {"x-kvy-hdfs-extend-field": "getMigFileInfo"})";
    const struct {
        const char* name;
        std::string fault;
        bool retried;
    } kinds[] = {
        {"namespace error text",
         "{" + getMigFileInfo + R"(, "count": -1, "status": 200, "reply_headers": {"x-kvy-request-id": "rq-1"},)" +
             R"( "body": "<response><errCode>30001</errCode><errMsg>)" + percentEncoded(echo) +
             R"(</errMsg></response>"})",
         false},
        {"namespace 500 body",
         "{" + getMigFileInfo + R"(, "count": -1, "status": 500, "body": ")" + jsonText(echo) + R"("})", true},
    };
    const std::string keys =
        R"({"test-ak": {"secret": ")" + jsonText(secret) + R"(", "token": ")" + jsonText(token) + R"("}})";
    // What is left of either value when a mask takes only its start.
    const std::string pieces[] = {"Ab12cd34", "90kl", "CAIStOkEn", "wR7x"};
    for (const auto& kind : kinds) {
        for (const char* transport : {"coro", "curl", "brpc"}) {
            for (const int verbosity : {0, 99}) {
                SCOPED_TRACE(std::string(kind.name) + " on " + transport + " at verbosity " +
                             std::to_string(verbosity));
                ASSERT_EQ(namespaceService().request("DELETE", "/__control/fault").status, 200);
                ASSERT_EQ(namespaceService().request("POST", "/__control/keys", keys).status, 200);
                ASSERT_EQ(objectStore().request("POST", "/__control/keys", keys).status, 200);
                inodes(R"([{"path": "/m", "length": 9, "storagePolicy": 67, "fileId": 500}])");
                ASSERT_TRUE(namespaceService().addFault(kind.fault));
                std::filesystem::remove_all(configDir() / "logs");
                std::filesystem::create_directories(configDir() / "logs");
                configure({{"accessKeySecret", secret},
                           {"securityToken", token},
                           {"retry.count", "5"},
                           {"http.impl", transport}},
                          verbosity);
                const auto result = getInfo();
                EXPECT_EQ(result.exit, 1) << result.out << result.err;
                EXPECT_NE(result.out.find("AccessKeySecret: ******; SecurityToken: ******"), std::string::npos)
                    << result.out;
                if (kind.retried) {
                    EXPECT_NE(result.err.find("WARN: namespace service "), std::string::npos) << result.err;
                }
                const std::map<std::string, std::string> texts{
                    {"standard output", result.out}, {"standard error", result.err}, {"the log", logs()}};
                for (const auto& [where, text] : texts) {
                    for (const auto& piece : pieces) {
                        const auto at = text.find(piece);
                        EXPECT_EQ(at, std::string::npos) << piece << " in " << where << ": " << lineAround(text, at);
                    }
                }
            }
        }
    }
    // The keys every other case signs with.
    const std::string suiteKeys = R"({"test-ak": {"secret": "test-sk", "token": ""}})";
    ASSERT_EQ(namespaceService().request("POST", "/__control/keys", suiteKeys).status, 200);
    ASSERT_EQ(objectStore().request("POST", "/__control/keys", suiteKeys).status, 200);
}

}  // namespace wfs_service_text_program_test

namespace wfs_service_text_program_test {

// The transports a command can be set to; each case runs on every one.
const char* const kTransports[] = {"coro", "curl", "brpc"};

// The lines of `text` that contain `part`.
std::vector<std::string> linesWith(const std::string& text, const std::string& part) {
    std::vector<std::string> found;
    for (size_t at = 0; at < text.size();) {
        auto end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.find(part) != std::string::npos) found.push_back(line);
        at = end + 1;
    }
    return found;
}

// The words a line prints for what the command names (a URL, a path, a class, a code) print
// whole however long they are, on every transport, while the service's text in the same line
// stays bounded: a line that does not say which object failed is of no use.
TEST_F(WfsServiceTextProgramTest, TheToolsOwnWordsPrintWholeWhileTheServicesTextStaysBounded) {
    std::string words;
    while (words.size() < 100000) words += "ab ";
    const std::string longBucket(63, 'b');
    struct Case {
        const char* kind;
        std::string bucket;
        size_t urlBytes;  // of the object's URL, or of the namespace path for "Info"
    };
    const Case cases[] = {
        {"is in", kBucket, 1121},
        {"is in", longBucket, 6 + 63 + 1 + 987},
        {"refused", kBucket, 4400},
        {"Info", kBucket, 7839},
    };
    for (const char* transport : kTransports) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(transport) + " " + c.kind + " " + std::to_string(c.urlBytes));
            ASSERT_EQ(namespaceService().request("POST", "/__control/reset").status, 200);
            ASSERT_TRUE(objectStore().reset());
            ASSERT_EQ(objectStore().request("POST", "/__control/buckets", "[\"" + c.bucket + "\"]").status, 200);
            ASSERT_EQ(namespaceService()
                          .request("POST", "/__control/access",
                                   R"({"accessInfo": {"dataUri": "kvy://)" + c.bucket + "/" + kDataDir +
                                       R"(", "dataEndpoint": ")" + objectStore().endpoint() + R"("}})")
                          .status,
                      200);
            configure({{"http.impl", transport}});
            const std::string kind = c.kind;
            if (kind == "Info") {
                const std::string path = "/" + std::string(c.urlBytes - 1, 'p');
                inodes(R"([{"path": ")" + path + R"(", "length": 9, "fileId": 500, "owner": ")" + words + R"("}])");
                const auto result = run({"-getMigFileInfo", "-path", uriOf(path)});
                EXPECT_EQ(result.exit, 0) << result.out.substr(0, 2000);
                const auto lines = linesStartingWith(result.out, "Info: ");
                ASSERT_EQ(lines.size(), 1u) << result.out.substr(0, 2000);
                EXPECT_NE(lines[0].find(" " + path + " id 500 "), std::string::npos) << lines[0].substr(0, 300);
                EXPECT_NE(lines[0].find(" bytes)"), std::string::npos);
                EXPECT_LE(lines[0].size(), path.size() + WcomShownText::kMaxServiceTextBytes + 1024);
                // The line that says the command succeeded names the path whole too.
                const auto done = linesStartingWith(result.out, "Get info on ");
                ASSERT_EQ(done.size(), 1u) << result.out.substr(0, 2000);
                EXPECT_NE(done[0].find(path + " succeeded."), std::string::npos) << done[0].substr(0, 300);
                continue;
            }
            const std::string prefix = "kvy://" + c.bucket + "/";
            const std::string dir = std::string(kDataDir) + "/.tqrdata/71";
            const std::string key = dir + "/" + std::string(c.urlBytes - prefix.size() - dir.size() - 1, 'k');
            const std::string url = prefix + key;
            ASSERT_EQ(url.size(), c.urlBytes);
            const bool refused = kind == "refused";
            const auto reply = objectStore().request("POST", "/__control/objects",
                                                     R"({"bucket": ")" + c.bucket + R"(", "objects": [{"key": ")" +
                                                         key + R"(", "size": 3, "storage_class": ")" +
                                                         (refused ? "Archive" : "Standard") + R"("}]})");
            ASSERT_EQ(reply.status, 200) << reply.body;
            if (refused) {
                ASSERT_TRUE(objectStore().addFault(
                    R"({"method": "POST", "path_regex": "\\?restore", "status": 409, "count": 1,
                        "body": "<Error><Code>InvalidObjectState</Code><Message>)" +
                    words + R"(</Message></Error>"})"));
            }
            const auto result = run({"-restoreBlock", "-tqrUri", rootUri(), "-block", dir});
            EXPECT_EQ(result.exit, refused ? 1 : 0) << result.out.substr(0, 2000);
            if (!refused) {
                EXPECT_EQ(linesWith(result.out, "path "), std::vector<std::string>{"path " + url + " is in Standard"});
                continue;
            }
            const auto lines = linesStartingWith(result.out, "Failed to restore ");
            ASSERT_EQ(lines.size(), 1u) << result.out.substr(0, 2000);
            const std::string whole = "Failed to restore " + url + ", errCode:";
            EXPECT_EQ(lines[0].substr(0, whole.size()), whole) << lines[0].substr(0, 300);
            EXPECT_NE(lines[0].find(", errMsg: "), std::string::npos);
            EXPECT_NE(lines[0].find(" bytes)"), std::string::npos);
            // The store's text may be quoted in more than one field, each bounded.
            EXPECT_LE(lines[0].size(), url.size() + 4 * WcomShownText::kMaxServiceTextBytes);
        }
    }
}

// A store's refusal whose text is 10 MB of '&' (each byte the opening of an escape a held
// secret may be spelled in) gives the same bounded line as any other, on every transport at
// the default retry count, with credentials the process holds: the text's first bytes, and a
// marker that names the whole answer.
TEST_F(WfsServiceTextProgramTest, ARefusalOfTenMegabytesOfEscapeOpeningsGivesItsBoundedLine) {
    const std::string keys =
        std::string(R"({"test-ak": {"secret": ")") + kHeldSecret + R"(", "token": ")" + kHeldToken + R"("}})";
    const std::string head = "<Error><Code>InvalidObjectState</Code><Message>";
    const std::string tail = "</Message></Error>";
    const std::string message(size_t{10} << 20, '&');
    const std::string marker = "...(" + std::to_string(head.size() + message.size() + tail.size()) + " bytes)";
    for (const char* transport : kTransports) {
        SCOPED_TRACE(transport);
        ASSERT_EQ(namespaceService().request("POST", "/__control/reset").status, 200);
        ASSERT_TRUE(objectStore().reset());
        ASSERT_EQ(namespaceService()
                      .request("POST", "/__control/access",
                               std::string(R"({"accessInfo": {"dataUri": "kvy://)") + kBucket + "/" + kDataDir +
                                   R"(", "dataEndpoint": ")" + objectStore().endpoint() + R"("}})")
                      .status,
                  200);
        ASSERT_EQ(namespaceService().request("POST", "/__control/keys", keys).status, 200);
        ASSERT_EQ(objectStore().request("POST", "/__control/keys", keys).status, 200);
        configure({{"accessKeySecret", kHeldSecret}, {"securityToken", kHeldToken}, {"http.impl", transport}});
        const std::string block = std::string(kDataDir) + "/.tqrdata/72";
        objects(R"([{"key": ")" + block + R"(/0", "size": 3, "storage_class": "Archive"}])");
        ASSERT_TRUE(objectStore().addFault(R"({"method": "POST", "path_regex": "\\?restore", "status": 409,
                                               "count": -1, "body": ")" +
                                           head + message + tail + R"("})"));
        const auto result = run({"-restoreBlock", "-tqrUri", rootUri(), "-block", block});
        EXPECT_EQ(result.exit, 1) << result.out.substr(0, 2000);
        const auto lines = linesStartingWith(result.out, "Failed to restore kvy://");
        ASSERT_EQ(lines.size(), 1u) << result.out.substr(0, 2000) << "\n" << result.err.substr(0, 2000);
        EXPECT_LE(lines[0].size(), 4 * WcomShownText::kMaxServiceTextBytes) << lines[0].substr(0, 300);
        EXPECT_NE(lines[0].find(head + std::string(256 - head.size(), '&') + marker), std::string::npos)
            << lines[0].substr(0, 1000);
        for (const auto& line : linesWith(result.out + "\n" + result.err, "&&&&&&&&")) {
            EXPECT_LE(line.size(), 4 * WcomShownText::kMaxServiceTextBytes) << line.substr(0, 300);
        }
    }
    // The keys every other case signs with.
    const std::string suiteKeys = R"({"test-ak": {"secret": "test-sk", "token": ""}})";
    ASSERT_EQ(namespaceService().request("POST", "/__control/keys", suiteKeys).status, 200);
    ASSERT_EQ(objectStore().request("POST", "/__control/keys", suiteKeys).status, 200);
}

// A service that cannot be reached or does not answer in time fails the command with one
// code on every transport, for the namespace service and the object store alike; the line
// says what happened, and carries no empty field.
TEST_F(WfsServiceTextProgramTest, AServiceThatGaveNoAnswerFailsWithOneCodeOnEveryTransport) {
    const int port = closedPort();
    ASSERT_GT(port, 0);
    const std::string dead = "127.0.0.1:" + std::to_string(port);
    struct Case {
        const char* service;  // "namespace service" or "object store"
        bool refused;         // else timed out
        const char* retries;
        const char* phrase;
    };
    const Case cases[] = {
        {"namespace service", true, "2", "could not be reached"},
        {"namespace service", false, "2", "did not answer in time"},
        {"object store", true, "2", "could not be reached"},
        {"object store", true, "5", "could not be reached"},
        {"object store", false, "2", "did not answer in time"},
        {"object store", false, "5", "did not answer in time"},
    };
    for (const char* transport : kTransports) {
        for (const auto& c : cases) {
            const std::string service = c.service;
            SCOPED_TRACE(std::string(transport) + " " + service + (c.refused ? " refused" : " timed out") +
                         " retries " + c.retries);
            ASSERT_EQ(namespaceService().request("POST", "/__control/reset").status, 200);
            ASSERT_TRUE(objectStore().reset());
            ASSERT_EQ(objectStore().request("POST", "/__control/buckets", std::string("[\"") + kBucket + "\"]").status,
                      200);
            const bool objects = service == "object store";
            const std::string store = objects && c.refused ? dead : objectStore().endpoint();
            ASSERT_EQ(namespaceService()
                          .request("POST", "/__control/access",
                                   std::string(R"({"accessInfo": {"dataUri": "kvy://)") + kBucket + "/" + kDataDir +
                                       R"(", "dataEndpoint": ")" + store + R"("}})")
                          .status,
                      200);
            std::map<std::string, std::string> keys{{"http.impl", transport},
                                                    {"retry.count", c.retries},
                                                    {"timeout.millisecond", "300"},
                                                    {"data.endpoint", store}};
            if (!c.refused) {
                ASSERT_TRUE((objects ? objectStore() : namespaceService())
                                .addFault(objects ? R"({"method": "HEAD", "count": -1, "delay": 2})"
                                                  : R"({"method": "POST", "count": -1, "delay": 2})"));
            }
            configure(keys);
            inodes(R"([{"path": "/m", "length": 9, "fileId": 500}])");
            const std::string address = objects ? store : (c.refused ? dead : namespaceService().endpoint());
            const auto result =
                objects ? run({"-restoreBlock", "-tqrUri", rootUri(), "-block", std::string(kDataDir) + "/.tqrdata/1"})
                        : run({"-getMigFileInfo", "-path", "tqr://ns1." + address + "/m"});
            EXPECT_EQ(result.exit, 1) << result.out;
            const auto errors = linesStartingWith(result.out, "ERROR: ");
            ASSERT_EQ(errors.size(), 1u) << result.out;
            EXPECT_EQ(errors[0].rfind("ERROR: code=30005, message=", 0), 0u) << errors[0];
            // Only the channel transport's words tell a refusal from another failed connect.
            const std::string phrase =
                c.refused && std::string(transport) == "brpc" ? "refused the connection" : c.phrase;
            EXPECT_NE(errors[0].find(service + " " + address + " " + phrase), std::string::npos) << errors[0];
            for (const char* wrong : {"[RequestId]: ", ", :", "did not answer)"}) {
                if (std::string(c.phrase) == "did not answer in time" && std::string(wrong) == "did not answer)")
                    continue;
                EXPECT_EQ(errors[0].find(wrong), std::string::npos) << wrong << " in " << errors[0];
            }
            const auto notices = linesStartingWith(result.err, "WARN: " + service + " ");
            ASSERT_EQ(notices.size(), 1u) << result.err;
            EXPECT_NE(notices[0].find(address + " " + phrase), std::string::npos) << notices[0];
        }
    }
}

// A refusal of the request's own form (400, 405, 411, 413, 414, 431) or a 403 meets the same
// request however often it goes: the command sends it once and fails at once, without a
// wait notice, at the default retry count and at 1, on every transport, for a namespace call
// and an object call alike. A 503 is sent the retry count's times, and waited for.
TEST_F(WfsServiceTextProgramTest, ARefusalOfTheRequestsFormOr403IsSentOnceOnEveryTransport) {
    const int statuses[] = {400, 403, 405, 411, 413, 414, 431, 503};
    for (const char* transport : kTransports) {
        for (const std::string service : {"namespace service", "object store"}) {
            for (const char* retries : {"5", "1"}) {
                for (const int refusal : statuses) {
                    SCOPED_TRACE(std::string(transport) + " " + service + " retry.count " + retries + " " +
                                 std::to_string(refusal));
                    ASSERT_EQ(namespaceService().request("POST", "/__control/reset").status, 200);
                    ASSERT_TRUE(objectStore().reset());
                    ASSERT_EQ(objectStore()
                                  .request("POST", "/__control/buckets", std::string("[\"") + kBucket + "\"]")
                                  .status,
                              200);
                    ASSERT_EQ(
                        namespaceService()
                            .request("POST", "/__control/access",
                                     std::string(R"({"accessInfo": {"dataUri": "kvy://)") + kBucket + "/" + kDataDir +
                                         R"(", "dataEndpoint": ")" + objectStore().endpoint() + R"("}})")
                            .status,
                        200);
                    const bool objects = service == "object store";
                    const std::string answer =
                        R"(, "count": -1, "status": )" + std::to_string(refusal) + R"(, "body": "refused"})";
                    ASSERT_TRUE(objects ? objectStore().addFault(R"({"method": "HEAD")" + answer)
                                        : namespaceService().addFault(
                                              R"({"method": "POST", "headers": {"x-kvy-hdfs-extend-field": )"
                                              R"("getMigFileInfo"})" +
                                              answer));
                    configure({{"http.impl", transport}, {"retry.count", retries}});
                    inodes(R"([{"path": "/m", "length": 9, "fileId": 500}])");
                    const auto result = objects ? run({"-restoreBlock", "-tqrUri", rootUri(), "-block",
                                                       std::string(kDataDir) + "/.tqrdata/1"})
                                                : run({"-getMigFileInfo", "-path", uriOf("/m")});
                    EXPECT_EQ(result.exit, 1) << result.out;
                    // How often the most sent request went: the command may ask for more than
                    // one object (a refused HEAD reads as no such object, and the folder's
                    // marker is asked for next), each of them once.
                    size_t sends = 0;
                    if (objects) {
                        const auto heads = objectStore().journal().withMethod("HEAD");
                        std::map<std::string, size_t> byPath;
                        for (size_t i = 0; i < heads.size(); ++i) {
                            sends = std::max(sends, ++byPath[heads[i].path]);
                        }
                    } else {
                        sends = namespaceService().journal().countHeader("x-kvy-hdfs-extend-field", "getMigFileInfo");
                    }
                    const size_t expected = refusal == 503 ? std::stoul(retries) : 1;
                    EXPECT_EQ(sends, expected) << result.out << result.err;
                    const auto notices = linesStartingWith(result.err, "WARN: " + service + " ");
                    EXPECT_EQ(notices.size(), expected > 1 ? 1u : 0u) << result.err;
                }
            }
        }
    }
}

// One failure gives one code on every transport: a wrong secret reads as the store code 6403
// (the code the command ends with) in the line on each of them, and a failure without an
// answer (a closed port, a time-out) says what happened and carries no inner number of a
// transport's own (a time-out's 2002, the channel's 1008 or 112, curl's HTTP status 0).
TEST_F(WfsServiceTextProgramTest, OneFailureGivesOneCodeOnEveryTransport) {
    const int port = closedPort();
    ASSERT_GT(port, 0);
    enum Kind { kWrongSecret, kClosedPort, kTimedOut };
    const char* const kindNames[] = {"wrong secret", "closed port", "timed out"};
    for (const char* transport : kTransports) {
        for (const Kind kind : {kWrongSecret, kClosedPort, kTimedOut}) {
            SCOPED_TRACE(std::string(transport) + " " + kindNames[kind]);
            ASSERT_EQ(namespaceService().request("POST", "/__control/reset").status, 200);
            std::map<std::string, std::string> keys{{"http.impl", transport}, {"timeout.millisecond", "300"}};
            if (kind == kWrongSecret) keys["accessKeySecret"] = "not-the-secret";
            if (kind == kTimedOut) {
                ASSERT_TRUE(namespaceService().addFault(R"({"method": "POST", "count": -1, "delay": 2})"));
            }
            configure(keys);
            const std::string address =
                kind == kClosedPort ? "127.0.0.1:" + std::to_string(port) : namespaceService().endpoint();
            const auto result = run({"-getMigFileInfo", "-path", "tqr://ns1." + address + "/m"});
            EXPECT_EQ(result.exit, 1) << result.out;
            const auto errors = linesStartingWith(result.out, "ERROR: ");
            ASSERT_EQ(errors.size(), 1u) << result.out;
            const std::string& line = errors[0];
            EXPECT_EQ(line.find("[ErrorCode]"), std::string::npos) << line;
            if (kind == kWrongSecret) {
                EXPECT_EQ(line.rfind("ERROR: code=6403, message=", 0), 0u) << line;
                EXPECT_NE(line.find("ERROR_CODE : 6403"), std::string::npos) << line;
                for (size_t at = line.find("ERROR_CODE : "); at != std::string::npos;
                     at = line.find("ERROR_CODE : ", at + 1)) {
                    EXPECT_EQ(line.substr(at, 17), "ERROR_CODE : 6403") << line;
                }
            } else {
                EXPECT_EQ(line.rfind("ERROR: code=30005, message=", 0), 0u) << line;
                EXPECT_EQ(line.find("ERROR_CODE"), std::string::npos) << line;
                // The transport's words and its reason stay apart.
                EXPECT_EQ(line.find(".Failed"), std::string::npos) << line;
            }
        }
    }
}

// A namespace service whose name does not resolve (`ns1.127.0.0.1` when the namespace goes
// in the host name) is named so on every transport, at the default retry count and at 1: the
// line says that the name did not resolve, and names it, not that the service could not be
// reached.
TEST_F(WfsServiceTextProgramTest, ANameThatDoesNotResolveIsSaidSoOnEveryTransport) {
    for (const char* transport : kTransports) {
        for (const char* retries : {"1", "5"}) {
            SCOPED_TRACE(std::string(transport) + " retry.count " + retries);
            configure({{"http.impl", transport},
                       {"retry.count", retries},
                       {"retry.interval.millisecond", "1"},
                       {"second.level.domain.enable", "false"}});
            const auto result = run({"-getMigFileInfo", "-path", uriOf("/m")});
            EXPECT_EQ(result.exit, 1) << result.out;
            const auto errors = linesStartingWith(result.out, "ERROR: ");
            ASSERT_EQ(errors.size(), 1u) << result.out;
            EXPECT_EQ(errors[0].rfind("ERROR: code=30005, message=", 0), 0u) << errors[0];
            EXPECT_NE(errors[0].find("has a host name that does not resolve"), std::string::npos) << errors[0];
            EXPECT_NE(errors[0].find("ns1.127.0.0.1"), std::string::npos) << errors[0];
            EXPECT_EQ(errors[0].find("could not be reached"), std::string::npos) << errors[0];
        }
    }
}

// A namespace service that takes the request and closes the connection without an answer
// did not answer, on every transport: the line never says it could not be reached.
TEST_F(WfsServiceTextProgramTest, ARequestTheServiceTookAndLeftUnansweredDidNotAnswerOnEveryTransport) {
    for (const char* transport : kTransports) {
        for (const char* retries : {"1", "5"}) {
            SCOPED_TRACE(std::string(transport) + " retry.count " + retries);
            ASSERT_EQ(namespaceService().request("POST", "/__control/reset").status, 200);
            ASSERT_TRUE(namespaceService().addFault(
                R"({"method": "POST", "headers": {"x-kvy-hdfs-extend-field": "getMigFileInfo"}, "count": -1,
                    "drop": true})"));
            configure({{"http.impl", transport}, {"retry.count", retries}, {"retry.interval.millisecond", "1"}});
            const auto result = run({"-getMigFileInfo", "-path", uriOf("/m")});
            EXPECT_EQ(result.exit, 1) << result.out;
            const auto errors = linesStartingWith(result.out, "ERROR: ");
            ASSERT_EQ(errors.size(), 1u) << result.out;
            EXPECT_EQ(errors[0].rfind("ERROR: code=30005, message=", 0), 0u) << errors[0];
            EXPECT_NE(errors[0].find("namespace service " + namespaceService().endpoint() + " did not answer)"),
                      std::string::npos)
                << errors[0];
            EXPECT_EQ(errors[0].find("could not be reached"), std::string::npos) << errors[0];
        }
    }
}

// With `http.impl = curl` on a machine whose libcurl cannot be loaded, the command fails at
// once with the code of a setting it cannot run with, naming the library, at the default
// retry count: nothing is sent and nothing is waited for, as no retry changes it.
TEST_F(WfsServiceTextProgramTest, WithoutALoadableLibcurlTheCurlTransportFailsAtOnce) {
    wirax::testing::ScratchDir dir("wiraxfsck-nocurl");
    std::ofstream(dir.path() + "/libcurl.so.4") << "not a library";
    configure({{"http.impl", "curl"}, {"retry.count", "5"}, {"retry.interval.millisecond", "500"}});
    const auto result =
        wfs_tools_testing::runWiraxfsck({"-getMigFileInfo", "-path", uriOf("/m")},
                                        {{"WIRAXSDK_CONF_DIR", configDir().string()}, {"LD_LIBRARY_PATH", dir.path()}});
    EXPECT_EQ(result.exit, 1) << result.out;
    const auto errors = linesStartingWith(result.out, "ERROR: ");
    ASSERT_EQ(errors.size(), 1u) << result.out;
    EXPECT_EQ(errors[0].rfind("ERROR: code=1008, message=", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("libcurl.so.4"), std::string::npos) << errors[0];
    EXPECT_EQ(result.err.find("retrying"), std::string::npos) << result.err;
    EXPECT_EQ(namespaceService().journal().countHeader("x-kvy-hdfs-extend-field", "getMigFileInfo"), 0u);
}

// A service whose TLS fails: its certificate is self-signed, signed by a CA that SSL_CERT_FILE
// does not name, or made for another host, or its port speaks no TLS. The command fails with
// one code on every transport, for the namespace service and the object store alike; the line
// names the service and its address, says it could not be trusted or failed TLS and why, and
// what the certificate was checked against. The wait line says the same at its first failure.
TEST_F(WfsServiceTextProgramTest, AServiceWhoseTlsFailsIsNamedWithTheReasonOnEveryTransport) {
    wirax::testing::ScratchDir dir("wiraxfsck-tls");
    const std::string trusted = dir.path() + "/trusted";
    const std::string stranger = dir.path() + "/stranger";
    const std::string renamed = dir.path() + "/renamed";
    for (const auto& [path, name] :
         {std::pair{trusted, "IP:127.0.0.1"}, {stranger, "IP:127.0.0.1"}, {renamed, "DNS:other.example"}}) {
        std::filesystem::create_directories(path);
        ASSERT_EQ(wirax::testing::makeTestCertificates(path, name), "");
    }
    // The CAs the tool is told to trust: the one of the good namespace service and the one
    // that signed the certificate for another host.
    const std::string bundle = dir.path() + "/bundle.pem";
    {
        std::ofstream out(bundle);
        for (const auto& from : {trusted, renamed}) {
            std::ifstream in(from + "/ca.pem");
            out << in.rdbuf();
        }
    }
    const auto tlsPeer = [](const char* script, const std::string& cert, const std::string& key) {
        return std::make_unique<wirax::testing::EmulatorProcess>(
            script, std::vector<std::string>{"--tls-cert", cert, "--tls-key", key});
    };
    // A namespace service every transport that reads SSL_CERT_FILE trusts, for the object
    // store's rows; the others only present a certificate (or none) and fail in the handshake.
    const auto goodNamespace = tlsPeer("namespace_service.py", trusted + "/server.pem", trusted + "/server.key");
    const auto selfSigned = tlsPeer("object_store.py", stranger + "/ca.pem", stranger + "/ca.key");
    const auto otherCa = tlsPeer("object_store.py", stranger + "/server.pem", stranger + "/server.key");
    const auto otherHost = tlsPeer("object_store.py", renamed + "/server.pem", renamed + "/server.key");
    for (auto* peer : {goodNamespace.get(), selfSigned.get(), otherCa.get(), otherHost.get()}) {
        ASSERT_EQ(peer->start(), "");
    }
    enum Peer { kSelfSigned, kOtherCa, kOtherHost, kPlainPort };
    struct Case {
        const char* service;  // "namespace service" or "object store"
        Peer peer;
        const char* retries;
        const char* interval;  // of the retries
    };
    const Case cases[] = {
        {"namespace service", kSelfSigned, "1", "10"}, {"namespace service", kSelfSigned, "5", "10"},
        {"namespace service", kOtherCa, "1", "10"},    {"namespace service", kOtherCa, "5", "10"},
        {"namespace service", kOtherHost, "1", "10"},  {"namespace service", kOtherHost, "5", "10"},
        {"namespace service", kPlainPort, "1", "10"},  {"namespace service", kPlainPort, "5", "10"},
        {"namespace service", kOtherCa, "5", "500"},   {"object store", kSelfSigned, "1", "10"},
        {"object store", kSelfSigned, "5", "10"},      {"object store", kOtherCa, "1", "10"},
        {"object store", kOtherCa, "5", "10"},         {"object store", kOtherHost, "1", "10"},
        {"object store", kOtherHost, "5", "10"},       {"object store", kPlainPort, "1", "10"},
        {"object store", kPlainPort, "5", "10"},       {"object store", kSelfSigned, "5", "500"},
    };
    const char* const peerNames[] = {"self-signed", "other CA", "other host", "plain port"};
    for (const char* transport : kTransports) {
        const bool curl = std::string(transport) != "coro";  // the channel transport moves HTTPS to curl
        for (const auto& c : cases) {
            const std::string service = c.service;
            const bool objects = service == "object store";
            SCOPED_TRACE(std::string(transport) + " " + service + " " + peerNames[c.peer] + " retries " + c.retries +
                         " interval " + c.interval);
            // curl trusts its own CA bundle only: no namespace service of a private CA can be
            // reached over HTTPS before the object store is asked.
            if (objects && curl) continue;
            const wirax::testing::EmulatorProcess* failing = c.peer == kSelfSigned  ? selfSigned.get()
                                                             : c.peer == kOtherCa   ? otherCa.get()
                                                             : c.peer == kOtherHost ? otherHost.get()
                                                             : objects              ? &objectStore()
                                                                                    : &namespaceService();
            const std::string address = failing->endpoint();
            // SSL_CERT_FILE names a CA other than the one that signed the service's certificate:
            // alone for a namespace service, with the good namespace service's for an object store.
            const std::string trust = !objects && c.peer == kOtherCa ? trusted + "/ca.pem" : bundle;
            const std::string store = objects ? address : objectStore().endpoint();
            if (objects) {
                ASSERT_EQ(goodNamespace->request("POST", "/__control/reset").status, 200);
                ASSERT_EQ(goodNamespace
                              ->request("POST", "/__control/access",
                                        std::string(R"({"accessInfo": {"dataUri": "kvy://)") + kBucket + "/" +
                                            kDataDir + R"(", "dataEndpoint": ")" + store + R"("}})")
                              .status,
                          200);
            }
            configure({{"http.impl", transport},
                       {"https.enable", "true"},
                       {"retry.count", c.retries},
                       {"retry.interval.millisecond", c.interval},
                       {"data.endpoint", store}});
            const std::string namespaceAddress = objects ? goodNamespace->endpoint() : address;
            const std::vector<std::string> words =
                objects ? std::vector<std::string>{"-restoreBlock", "-tqrUri", "tqr://ns1." + namespaceAddress + "/",
                                                   "-block", std::string(kDataDir) + "/.tqrdata/1"}
                        : std::vector<std::string>{"-getMigFileInfo", "-path", "tqr://ns1." + namespaceAddress + "/m"};
            const auto result = wfs_tools_testing::runWiraxfsck(
                words, {{"WIRAXSDK_CONF_DIR", configDir().string()}, {"SSL_CERT_FILE", trust}});
            EXPECT_EQ(result.exit, 1) << result.out;
            const auto errors = linesStartingWith(result.out, "ERROR: ");
            ASSERT_EQ(errors.size(), 1u) << result.out;
            const std::string& line = errors[0];
            EXPECT_EQ(line.rfind("ERROR: code=30005, message=", 0), 0u) << line;
            const bool certificate = c.peer != kPlainPort;
            const std::string said = service + " " + address + (certificate ? " could not be trusted" : " failed TLS");
            EXPECT_NE(line.find(said), std::string::npos) << line;
            // Why, in the words of the transport's TLS library, and what the certificate was
            // checked against.
            const std::string why = !certificate ? "wrong version number"
                                    : !curl      ? "certificate verify failed"
                                    : c.peer == kSelfSigned
                                        ? "SSL certificate problem: self-signed certificate"
                                        : "SSL certificate problem: unable to get local issuer certificate";
            EXPECT_NE(line.find("; TLS failed: "), std::string::npos) << line;
            EXPECT_NE(line.find(why), std::string::npos) << line;
            // Said once: the reason is no part of the transport's own words before it.
            EXPECT_EQ(line.find(why, line.find(why) + 1), std::string::npos) << line;
            const std::string checkedAgainst = "(the service's certificate is not trusted by " +
                                               (curl ? std::string("the built-in CA file ") : "SSL_CERT_FILE=" + trust);
            EXPECT_EQ(line.find(checkedAgainst) != std::string::npos, certificate) << line;
            for (const char* wrong : {"[RequestId]: ", ", :", "did not answer", "could not be reached"}) {
                EXPECT_EQ(line.find(wrong), std::string::npos) << wrong << " in " << line;
            }
            // Said while waiting only when there is an attempt to wait for.
            const auto notices = linesStartingWith(result.err, "WARN: " + service + " ");
            ASSERT_EQ(notices.size(), std::string(c.retries) == "1" ? 0u : 1u) << result.err;
            if (!notices.empty()) {
                EXPECT_EQ(notices[0].rfind("WARN: " + said + " (", 0), 0u) << notices[0];
                EXPECT_NE(notices[0].find(why), std::string::npos) << notices[0];
                EXPECT_NE(notices[0].find("; retrying"), std::string::npos) << notices[0];
                EXPECT_EQ(notices[0].find("did not answer"), std::string::npos) << notices[0];
            }
        }
    }
}

}  // namespace wfs_service_text_program_test
