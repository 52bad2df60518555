// How often the high-availability client dials a namespace address that refuses connections.
// The program's own connect() counts the tries to one watched port and hands every call on
// to the C library's; a test program of its own, so that no other test runs with it.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <memory>
#include <string>

#include "testing/cpp/EmulatorProcess.h"
#include "wfs-client-nextarch/core/WfsBuiltinKinds.h"
#include "wfs-client-nextarch/core/http/WfsHttpClient.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"
#include "wfs-client-nextarch/tests/NamespaceFailoverSupport.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"

namespace {

std::atomic<int> gWatchedPort{0};
std::atomic<int> gConnects{0};

}  // namespace

extern "C" int connect(int fd, const sockaddr* address, socklen_t length) {
    using Real = int (*)(int, const sockaddr*, socklen_t);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "connect"));
    if (address != nullptr && address->sa_family == AF_INET && length >= sizeof(sockaddr_in) &&
        ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port) == gWatchedPort.load()) {
        ++gConnects;
    }
    return real(fd, address, length);
}

namespace {

constexpr char kScript[] = "namespace_service.py";

using StringPtr = std::shared_ptr<std::string>;

StringPtr text(const std::string& value) { return std::make_shared<std::string>(value); }

class FailoverConnects : public wirax::testing::EmulatorSuite<kScript> {
protected:
    void SetUp() override {
        EmulatorSuite::SetUp();
        WfsBuiltinKinds::registerAll();
        emulator().request("POST", "/__control/keys", R"({"ak1": {"secret": "sk1", "token": ""}})");
        emulator().request("POST", "/__control/inodes", R"([{"path": "/f", "length": 3}])");
    }

    // The facade's retry count as the tool sets it by default; short pauses.
    static std::shared_ptr<WfsHttpResponse> send(const std::string& list) {
        auto options = std::make_shared<WfsHttpOptions>();
        options->setHttpAddress(text(list));
        options->setEndpoint(text(list));
        options->setCredentialProviderOptions(
            std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(text("ak1"), text("sk1")));
        options->setRetryInterval(10);
        options->setRetryCount(5);
        auto ctx = std::make_shared<WdoHandleCtx>();
        auto client = std::make_shared<WfsHttpClient>();
        client->init(ctx, options);
        EXPECT_TRUE(ctx->isOk());

        auto response = std::make_shared<WfsHttpResponse>();
        client->sendRequest(fileInfoRequest("/f"), response);
        return response;
    }
};

// A refused connection fails over to the next address (after a full round, to the reloaded
// list) instead of being dialled again inside the same attempt: each attempt on the dead
// address is one connect, and a list of it alone is three rounds of one attempt.
TEST_F(FailoverConnects, ARefusedAddressIsDialledOncePerAttempt) {
    const RefusingLoopbackPort refusing;
    ASSERT_NE(refusing.port(), 0);
    const int dead = refusing.port();
    const std::string deadAddress = "127.0.0.1:" + std::to_string(dead);
    const struct {
        std::string list;
        WfsCode code;
        int connects;
    } cases[] = {
        {deadAddress + "," + emulator().endpoint(), WfsCode::Ok, 1},
        {deadAddress, WfsCode::IOError, 3},
    };
    gWatchedPort = dead;
    for (const auto& c : cases) {
        gConnects = 0;
        auto response = send(c.list);
        ASSERT_NE(response->getWfsStatus(), nullptr) << c.list;
        EXPECT_EQ(response->getWfsStatus()->getCode(), c.code) << c.list << ": " << response->getStatus()->toString();
        EXPECT_EQ(gConnects.load(), c.connects) << c.list;
    }
}

}  // namespace
