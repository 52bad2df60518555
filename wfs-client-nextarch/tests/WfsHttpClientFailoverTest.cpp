// The high-availability client against several addresses of the namespace service emulator:
// an unreachable address and a standby answer fail over at once, a leader hint is followed
// only to a configured address, every standby ends in "All nodes are standby.", and
// missing credentials stop the request before anything is sent.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "wfs-client-nextarch/core/http/WfsHttpClient.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"
#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"
#include "wirax-store/core/auth/WdoAuthCredentialsProvider.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"

namespace {

constexpr char kFailoverScript[] = "namespace_service.py";

using StringPtr = std::shared_ptr<std::string>;

StringPtr foStr(const std::string& text) { return std::make_shared<std::string>(text); }

// A loopback port nobody listens on.
int foClosedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

class NamespaceFailover : public wirax::testing::EmulatorSuite<kFailoverScript> {
protected:
    void SetUp() override {
        EmulatorSuite::SetUp();
        if (ports_.empty()) {
            auto reply = emulator().request("POST", "/__control/nodes", R"({"count": 2})");
            ASSERT_EQ(reply.status, 200);
            for (size_t at = reply.body.find_first_of("0123456789"); at != std::string::npos;
                 at = reply.body.find_first_of("0123456789", reply.body.find_first_not_of("0123456789", at))) {
                ports_.push_back(std::stoi(reply.body.substr(at)));
            }
        }
        ASSERT_EQ(ports_.size(), 3u);
        emulator().request("POST", "/__control/keys", R"({"ak1": {"secret": "sk1", "token": ""}})");
        emulator().request("POST", "/__control/inodes", R"([{"path": "/f", "length": 3}])");
    }

    static std::string addr(int port) { return "127.0.0.1:" + std::to_string(port); }

    void setRoles(const std::string& json) {
        ASSERT_EQ(emulator().request("POST", "/__control/roles", json).status, 200);
    }

    std::shared_ptr<WfsHttpClient> client(const std::string& list, const std::string& id = "ak1",
                                          const std::string& secret = "sk1") {
        auto options = std::make_shared<WfsHttpOptions>();
        options->setHttpAddress(foStr(list));
        options->setEndpoint(foStr(list));
        options->setCredentialProviderOptions(std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(foStr(id), foStr(secret)));
        options->setRetryInterval(10);
        options->setRetryCount(5);
        auto ctx = std::make_shared<WdoHandleCtx>();
        auto made = std::dynamic_pointer_cast<WfsHttpClient>(WfsHttpClient::create(ctx, options));
        EXPECT_TRUE(ctx->isOk());
        return made;
    }

    static std::shared_ptr<WfsHttpResponse> send(const std::shared_ptr<WfsHttpClient>& c) {
        auto request = std::make_shared<WfsHttpRequest>();
        request->setBucket(foStr("ns1"));
        request->setRegion(foStr("r"));
        request->setService(foStr("kvy"));
        request->addQueryParam(foStr("dfs"), foStr(""));
        request->initRequestXml(foStr("getFileInfo"));
        request->getRequestXml()->addRequestParameter(foStr("path"), WfsHttpRequest::encodePath(foStr("/f")));
        request->setBody(request->getRequestXml()->getXmlString());
        auto response = std::make_shared<WfsHttpResponse>();
        c->sendRequest(request, response);
        return response;
    }

    // How many requests each node received since the last reset.
    std::map<int, int> hits() {
        auto journal = emulator().request("GET", "/__control/requests").body;
        std::map<int, int> count;
        for (size_t at = journal.find("\"port\": "); at != std::string::npos; at = journal.find("\"port\": ", at + 1)) {
            count[std::stoi(journal.substr(at + 8))]++;
        }
        return count;
    }

    static inline std::vector<int> ports_;
};

TEST_F(NamespaceFailover, UnreachableAddressFailsOver) {
    auto c = client(addr(foClosedPort()) + "," + addr(ports_[0]));
    auto response = send(c);
    EXPECT_EQ(response->getStatus()->code, 0) << response->getStatus()->toString();
    EXPECT_EQ(hits()[ports_[0]], 1);
}

TEST_F(NamespaceFailover, StandbyFailsOverAtOnceAndLaterCallsStartThere) {
    setRoles("{\"roles\": {\"" + std::to_string(ports_[0]) + "\": \"standby\"}}");
    auto c = client(addr(ports_[0]) + "," + addr(ports_[1]));
    EXPECT_EQ(send(c)->getStatus()->code, 0);
    auto first = hits();
    EXPECT_EQ(first[ports_[0]], 1);  // no retries of the standby node inside the attempt
    EXPECT_EQ(first[ports_[1]], 1);
    EXPECT_EQ(send(c)->getStatus()->code, 0);
    EXPECT_EQ(hits()[ports_[0]], 1);
}

TEST_F(NamespaceFailover, LeaderHintIsFollowedOnlyToAConfiguredAddress) {
    const std::string hint = addr(ports_[2]);
    setRoles("{\"roles\": {\"" + std::to_string(ports_[0]) + "\": \"standby\"}, \"leader_hint\": {\"" +
             std::to_string(ports_[0]) + "\": \"" + hint + "\"}}");
    auto configured = client(addr(ports_[0]) + "," + addr(ports_[1]) + "," + hint);
    EXPECT_EQ(send(configured)->getStatus()->code, 0);
    auto followed = hits();
    EXPECT_EQ(followed[ports_[1]], 0);
    EXPECT_EQ(followed[ports_[2]], 1);

    emulator().reset();
    setRoles("{\"roles\": {\"" + std::to_string(ports_[0]) + "\": \"standby\"}, \"leader_hint\": {\"" +
             std::to_string(ports_[0]) + "\": \"" + hint + "\"}}");
    auto unlisted = client(addr(ports_[0]) + "," + addr(ports_[1]));
    EXPECT_EQ(send(unlisted)->getStatus()->code, 0);
    auto ignored = hits();
    EXPECT_EQ(ignored[ports_[2]], 0);
    EXPECT_EQ(ignored[ports_[1]], 1);
}

TEST_F(NamespaceFailover, AllStandbyEndsWithServerStandby) {
    setRoles("{\"roles\": {\"" + std::to_string(ports_[0]) + "\": \"standby\"}}");
    auto c = client(addr(ports_[0]));
    auto response = send(c);
    ASSERT_NE(response->getWfsStatus(), nullptr);
    EXPECT_EQ(response->getWfsStatus()->getCode(), WfsCode::Standby);
    EXPECT_EQ(response->getWfsStatus()->getMessage(), "All nodes are standby.");
    EXPECT_EQ(hits()[ports_[0]], 3);
}

TEST_F(NamespaceFailover, ServiceErrorAndMissingCredentials) {
    auto c = client(addr(ports_[0]));
    auto request = std::make_shared<WfsHttpRequest>();
    auto ok = send(c);
    EXPECT_EQ(ok->getStatus()->code, 0);

    auto noKeys = client(addr(ports_[0]), "", "");
    emulator().reset();
    auto refused = send(noKeys);
    EXPECT_EQ(refused->getStatus()->code, 23005);
    EXPECT_TRUE(hits().empty());
}

}  // namespace
