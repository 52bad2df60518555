// The built program with a credential source that cannot give keys: an endpoint that is no
// URL the source can use, a source that refuses access, and one that does not answer. The
// first two end the command at once with its one error line; the last keeps to its retry
// schedule but says on standard error, as soon as its first attempt fails, what it waits for.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "wfs-tools-nextarch/tests/WfsFsckProgramSuite.h"

namespace wfs_credential_source_program_test {

using Clock = std::chrono::steady_clock;
using wfs_tools_testing::ProgramRun;

// A loopback port nothing listens on: bound, then closed again.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// What a run that is stopped from outside said: its standard error up to the first line that
// contains `awaited`, how long that took, and whether the line came before the deadline.
struct Awaited {
    bool seen = false;
    std::chrono::milliseconds after{0};
    std::string err;
    std::string out;
};

// Starts the program, reads its standard error until a line contains `awaited` or `limit`
// passes, gives the program up to 5 s more until `settled` holds (its log written), then
// ends it with SIGINT (and SIGKILL if that is not enough).
Awaited runUntilStandardErrorSays(const std::vector<std::string>& words, const std::string& confDir,
                                  const std::string& awaited, std::chrono::seconds limit,
                                  const std::function<bool()>& settled) {
    int errPipe[2];
    int outPipe[2];
    Awaited result;
    if (::pipe2(errPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0) return result;
    std::vector<std::string> all{WIRAXFSCK_BINARY};
    all.insert(all.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (auto& word : all) argv.push_back(word.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        ::setenv("WIRAXSDK_CONF_DIR", confDir.c_str(), 1);
        ::execv(WIRAXFSCK_BINARY, argv.data());
        _exit(127);
    }
    ::close(errPipe[1]);
    ::close(outPipe[1]);
    ::fcntl(outPipe[0], F_SETFL, O_NONBLOCK);
    const auto deadline = start + limit;
    char buffer[4096];
    while (!result.seen && Clock::now() < deadline) {
        pollfd fds[2] = {{errPipe[0], POLLIN, 0}, {outPipe[0], POLLIN, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (::poll(fds, 2, static_cast<int>(std::max<int64_t>(left.count(), 1))) <= 0) continue;
        if (fds[1].revents & POLLIN) {
            const ssize_t n = ::read(outPipe[0], buffer, sizeof(buffer));
            if (n > 0) result.out.append(buffer, static_cast<size_t>(n));
        }
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            const ssize_t n = ::read(errPipe[0], buffer, sizeof(buffer));
            if (n <= 0) break;  // the program ended without saying it
            result.err.append(buffer, static_cast<size_t>(n));
            const auto found = result.err.find(awaited);
            if (found != std::string::npos && result.err.find('\n', found) != std::string::npos) {
                result.seen = true;
                result.after = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
            }
        }
    }
    for (int i = 0; result.seen && i < 100 && !settled(); ++i) ::usleep(50 * 1000);
    ::kill(pid, SIGINT);
    int status = 0;
    for (int i = 0; i < 50 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) ::usleep(100 * 1000);
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ::close(errPipe[0]);
    ::close(outPipe[0]);
    return result;
}

// A run that is ended from outside when it takes longer than `limit`: what it wrote, its exit
// status, and whether it ended by itself.
struct BoundedRun {
    bool ended = false;
    int exit = -1;
    std::string out;
    std::string err;
};

std::string readWhole(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, n);
    return text;
}

BoundedRun runWithin(const std::vector<std::string>& words, const std::string& confDir, std::chrono::seconds limit) {
    BoundedRun result;
    std::FILE* outFile = std::tmpfile();
    std::FILE* errFile = std::tmpfile();
    if (outFile == nullptr || errFile == nullptr) return result;
    std::vector<std::string> all{WIRAXFSCK_BINARY};
    all.insert(all.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (auto& word : all) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(::fileno(outFile), STDOUT_FILENO);
        ::dup2(::fileno(errFile), STDERR_FILENO);
        ::setenv("WIRAXSDK_CONF_DIR", confDir.c_str(), 1);
        ::execv(WIRAXFSCK_BINARY, argv.data());
        _exit(127);
    }
    const auto deadline = Clock::now() + limit;
    int status = 0;
    while (!(result.ended = ::waitpid(pid, &status, WNOHANG) == pid) && Clock::now() < deadline) {
        ::usleep(20 * 1000);
    }
    if (!result.ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    } else {
        result.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    result.out = readWhole(outFile);
    result.err = readWhole(errFile);
    std::fclose(outFile);
    std::fclose(errFile);
    return result;
}

class WfsCredentialSourceProgramTest : public wfs_tools_testing::CredentialSourceProgramSuite {
protected:
    void SetUp() override {
        CredentialSourceProgramSuite::SetUp();
        if (HasFatalFailure()) return;
        // The source hands out the keys the namespace service knows.
        ASSERT_TRUE(source().configure(
            R"({"fixed": {"AccessKeyId": "test-ak", "AccessKeySecret": "test-sk", "SecurityToken": ""}})"));
        inodes(R"([{"path": "/m", "length": 9, "storagePolicy": 67, "fileId": 500}])");
    }

    static int sourceRequests() { return static_cast<int>(source().journal().size()); }

    ProgramRun getInfo() const { return run({"-getMigFileInfo", "-path", uriOf("/m")}); }
    std::vector<std::string> getInfoWords() const { return {"-getMigFileInfo", "-path", uriOf("/m")}; }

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
};

// The source the runs below break: answering, it gives the command its keys.
TEST_F(WfsCredentialSourceProgramTest, AnsweringSourceGivesTheCommandItsKeys) {
    writeConfig({{"provider.endpoint", sourceUrl()}});
    const auto run = getInfo();
    EXPECT_EQ(run.exit, 0) << run.out << run.err;
    EXPECT_EQ(run.out.rfind("Get info on ", 0), 0u) << run.out;
    EXPECT_GE(sourceRequests(), 1);
}

// An endpoint that is no http or https URL can never give keys: one error line naming it,
// user info hidden, at once.
TEST_F(WfsCredentialSourceProgramTest, EndpointThatIsNoSupportedUrlFailsAtOnceNamingIt) {
    struct Case {
        std::string endpoint;
        std::string shown;
    };
    const Case cases[] = {
        {"garbage", "garbage"},
        {"ftp://x/y", "ftp://x/y"},
        {"ftp://id:s3cr3t@x/y", "ftp://******@x/y"},
        {"http://", "http://"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endpoint);
        writeConfig({{"provider.endpoint", c.endpoint}});
        const auto start = Clock::now();
        const auto run = getInfo();
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(run.exit, 1);
        const auto lines = run.lines();
        ASSERT_EQ(lines.size(), 1u) << run.out;
        EXPECT_EQ(lines[0].rfind("ERROR: code=", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.shown), std::string::npos) << lines[0];
        EXPECT_EQ(run.out.find("s3cr3t"), std::string::npos) << run.out;
        EXPECT_EQ(run.err.find("s3cr3t"), std::string::npos) << run.err;
        EXPECT_EQ(logs().find("s3cr3t"), std::string::npos);
    }
}

// A source that answers 401 or 403 denies access: no retry can change that, so the command
// ends at once with one error line that says so, after one request to the source.
TEST_F(WfsCredentialSourceProgramTest, SourceThatDeniesAccessEndsTheCommandAtOnce) {
    for (const int status : {401, 403}) {
        SCOPED_TRACE(status);
        ASSERT_TRUE(source().reset());
        ASSERT_TRUE(source().addFault(R"({"path_regex": "^/creds", "count": -1, "status": )" + std::to_string(status) +
                                      R"(, "body": "denied"})"));
        writeConfig({{"provider.endpoint", sourceUrl()}});
        const auto start = Clock::now();
        const auto run = getInfo();
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(run.exit, 1);
        const auto lines = run.lines();
        ASSERT_EQ(lines.size(), 1u) << run.out;
        EXPECT_EQ(lines[0].rfind("ERROR: code=", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find("ccess denied"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(sourceUrl()), std::string::npos) << lines[0];
        EXPECT_EQ(sourceRequests(), 1);
    }
}

// A source that answers what asking again cannot change (a redirect, which is never
// followed, or a client error but 408 and 429) ends the command after its one request, with
// no notice and one error line that says what the source answered and counts the request.
TEST_F(WfsCredentialSourceProgramTest, SourceAnswerNoRetryCanChangeEndsTheCommandAtOnce) {
    struct Case {
        int status;
        std::string shown;
    };
    const Case cases[] = {
        {302, "answered HTTP 302: moved"},
        {404, "answered HTTP 404: moved"},
        {400, "answered HTTP 400: moved"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        ASSERT_TRUE(source().reset());
        ASSERT_TRUE(source().addFault(R"({"path_regex": "^/creds", "count": -1, "status": )" +
                                      std::to_string(c.status) +
                                      R"(, "body": "moved", "reply_headers": {"Location": "http://127.0.0.1:1/"}})"));
        writeConfig({{"provider.endpoint", sourceUrl()}});
        // Bounded only so that a run that waits fails here instead of holding the suite.
        const auto run = runWithin(getInfoWords(), configDir().string(), std::chrono::seconds(60));
        ASSERT_TRUE(run.ended) << run.err;
        EXPECT_EQ(run.exit, 1);
        EXPECT_EQ(run.out, "ERROR: code=1001, message=Credential source " + sourceUrl() + " " + c.shown +
                               ", which asking again cannot change; gave up after 1 request.\n");
        EXPECT_EQ(run.err.find("WARN:"), std::string::npos) << run.err;
        EXPECT_EQ(sourceRequests(), 1);
    }
}

// The notice quotes what the source answered as one escaped line: an error page's line
// breaks forge no further lines, its escape and bell bytes never reach the terminal, and the
// secret members of a credentials document in it are hidden.
TEST_F(WfsCredentialSourceProgramTest, NoticeOfAnAnsweringSourceIsOneEscapedLine) {
    const std::string page =
        "<h1>busy</h1>\nWARN: forged line\r\n\x1b]0;title\x07\x1b[2J "
        R"({"AccessKeyId": "id-page", "AccessKeySecret": "PAGE-SECRET", "SecurityToken": "PAGE-TOKEN"})";
    std::string json;
    for (const char ch : page) {
        if (ch == '"' || ch == '\\') {
            json += '\\';
            json += ch;
        } else if (static_cast<unsigned char>(ch) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", ch);
            json += escaped;
        } else {
            json += ch;
        }
    }
    ASSERT_TRUE(
        source().addFault(R"({"path_regex": "^/creds", "count": -1, "status": 500, "body": ")" + json + R"("})"));
    writeConfig({{"provider.endpoint", sourceUrl()}});
    const auto said =
        runUntilStandardErrorSays(getInfoWords(), configDir().string(), "retrying", std::chrono::seconds(30),
                                  [&] { return logs().find("retrying") != std::string::npos; });
    ASSERT_TRUE(said.seen) << "standard error: " << said.err << "\nstandard output: " << said.out;
    const std::string expected = "WARN: credential source " + sourceUrl() +
                                 " answered HTTP 500: <h1>busy</h1>\\nWARN: forged line\\r\\n\\e]0;title\\x07\\e[2J "
                                 R"({"AccessKeyId": "id-page", "AccessKeySecret": "******", "SecurityToken": "******"})"
                                 "; retrying";
    std::vector<std::string> warnings;
    for (size_t at = 0; at < said.err.size();) {
        const auto end = said.err.find('\n', at);
        const std::string line = said.err.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.find("WARN:") != std::string::npos) warnings.push_back(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    EXPECT_EQ(warnings, std::vector<std::string>{expected}) << said.err;
    EXPECT_EQ(said.err.find('\x1b'), std::string::npos);
    EXPECT_EQ(said.err.find('\x07'), std::string::npos);
    const std::string log = logs();
    for (const char* secret : {"PAGE-SECRET", "PAGE-TOKEN"}) {
        EXPECT_EQ(said.err.find(secret), std::string::npos) << said.err;
        EXPECT_EQ(said.out.find(secret), std::string::npos) << said.out;
        EXPECT_EQ(log.find(secret), std::string::npos);
    }
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
}

// A source that does not answer is asked again on its schedule, but the first failed attempt
// is said at once on standard error and in the log, naming the endpoint without its secrets.
TEST_F(WfsCredentialSourceProgramTest, UnansweringSourceSaysAtOnceThatItRetries) {
    const std::string endpoint = "127.0.0.1:" + std::to_string(closedPort());
    writeConfig({{"provider.endpoint", "http://id:s3cr3t@" + endpoint + "/creds?SecurityToken=t0ken-value"}});
    const auto said =
        runUntilStandardErrorSays(getInfoWords(), configDir().string(), "retrying", std::chrono::seconds(30),
                                  [&] { return logs().find("retrying") != std::string::npos; });
    ASSERT_TRUE(said.seen) << "standard error: " << said.err << "\nstandard output: " << said.out;
    EXPECT_LT(said.after, std::chrono::seconds(10)) << said.err;
    EXPECT_NE(said.err.find("http://******@" + endpoint + "/creds"), std::string::npos) << said.err;
    for (const char* secret : {"s3cr3t", "t0ken-value"}) {
        EXPECT_EQ(said.err.find(secret), std::string::npos) << said.err;
        EXPECT_EQ(logs().find(secret), std::string::npos);
    }
    EXPECT_NE(logs().find("http://******@" + endpoint + "/creds"), std::string::npos);
    EXPECT_NE(logs().find("retrying"), std::string::npos);
}

// A secrets file that is not there yet is waited for the same way.
TEST_F(WfsCredentialSourceProgramTest, MissingSecretsFileSaysAtOnceThatItRetries) {
    const auto missing = configDir() / "no-such-dir" / "keys-";
    writeConfig({{"provider.endpoint", "secrets://" + missing.string()}});
    const auto said =
        runUntilStandardErrorSays(getInfoWords(), configDir().string(), "retrying", std::chrono::seconds(30),
                                  [&] { return logs().find("retrying") != std::string::npos; });
    ASSERT_TRUE(said.seen) << "standard error: " << said.err << "\nstandard output: " << said.out;
    EXPECT_LT(said.after, std::chrono::seconds(10)) << said.err;
    EXPECT_NE(said.err.find(missing.string()), std::string::npos) << said.err;
    EXPECT_NE(logs().find("retrying"), std::string::npos);
}

}  // namespace wfs_credential_source_program_test
