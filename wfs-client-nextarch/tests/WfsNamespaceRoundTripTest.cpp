// Signed namespace requests against the namespace service emulator, which checks both
// signature schemes with its own code: a request signed with the right keys is answered, a
// wrong secret, a header changed after signing or a changed query is refused.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "testing/cpp/EmulatorProcess.h"
#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"
#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"
#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"
#include "wirax-store/core/auth/WdoAuthCredentials.h"

namespace {

// EmulatorSuite takes the script name as a template argument. A string literal can't be one, so
// the name needs an array with static storage.
constexpr char kNamespaceScript[] = "namespace_service.py";

using StringPtr = std::shared_ptr<std::string>;

StringPtr rtStr(const std::string& text) { return std::make_shared<std::string>(text); }

// Each test starts from the same two key pairs and the same small tree. makeRequest builds an
// unsigned request, the test signs it through internalPrepareRequest, and send carries it to the
// emulator.
class NamespaceRoundTrip : public wirax::testing::EmulatorSuite<kNamespaceScript> {
protected:
    // An ASSERT that fails here ends the set-up, and gtest then skips the test body, so no test
    // runs on a half-filled emulator.
    void SetUp() override {
        EmulatorSuite::SetUp();
        // ak1 has an empty token and ak2 carries tok2. The token test needs ak2, while the other
        // signed requests use ak1 without a token.
        ASSERT_EQ(emulator()
                      .request("POST", "/__control/keys",
                               R"({"ak1": {"secret": "sk1", "token": ""}, "ak2": {"secret": "sk2", "token": "tok2"}})")
                      .status,
                  200);
        ASSERT_EQ(emulator()
                      .request("POST", "/__control/inodes", R"([{"path": "/data", "isDir": true},
            {"path": "/data/f", "length": 5, "owner": "alice"}])")
                      .status,
                  200);
    }

    // The request comes back unsigned on purpose. Whether a test changes it before or after
    // internalPrepareRequest decides if the signature covers the change.
    std::shared_ptr<WfsHttpRequest> makeRequest(int signer, const std::string& id, const std::string& secret,
                                                const std::string& token, const std::string& type,
                                                const std::string& path) {
        auto request = std::make_shared<WfsHttpRequest>();
        request->setEndpoint(rtStr(emulator().endpoint()));
        request->setBucket(rtStr("ns1"));
        request->setSecondLevelDomain(true);
        request->setSignerVersion(signer);
        request->setRegion(rtStr("cn-test"));
        request->setService(rtStr("kvy"));
        request->setRequestUser(rtStr("alice"));
        request->addQueryParam(rtStr("dfs"), rtStr(""));
        request->setHeader(rtStr("x-kvy-dfs-requester"), rtStr("alice"));
        request->setHeader(rtStr("x-kvy-hdfs-extend-field"), rtStr(type));
        request->setAuthCredentials(std::make_shared<WdoAuthCredentials>(rtStr(id), rtStr(secret), rtStr(token)));
        request->initRequestXml(rtStr(type));
        request->getRequestXml()->addRequestParameter(rtStr("path"), WfsHttpRequest::encodePath(rtStr(path)));
        // The body is taken from the XML last, after the path has been added, since text taken
        // earlier would lack the path.
        request->setBody(request->getRequestXml()->getXmlString());
        return request;
    }

    // Sends the request as it stands, headers and URL included, so a change made after signing
    // reaches the emulator. A header with a null value goes out as an empty one.
    static wirax::testing::HttpReply send(const std::shared_ptr<WfsHttpRequest>& request, int port) {
        std::map<std::string, std::string> headers;
        for (const auto& [name, value] : request->getHeaders()) headers[name] = value ? *value : "";
        const std::string url = *request->getUrl();
        const auto slash = url.find('/', url.find("://") + 3);
        return wirax::testing::httpExchange(port, "POST", url.substr(slash), *request->getBody(), headers);
    }
};

TEST_F(NamespaceRoundTrip, BothSignersAreAcceptedAndTheReplyReads) {
    for (int signer : {0, 1, 4}) {
        auto request = makeRequest(signer, "ak1", "sk1", "", "getFileInfo", "/data/f");
        request->internalPrepareRequest();
        ASSERT_TRUE(request->getPrepareStatus()->ok());
        auto reply = send(request, emulator().port());
        ASSERT_EQ(reply.status, 200) << "signer " << signer << ": " << reply.body;
        auto response = std::make_shared<WfsHttpResponse>();
        response->setBody(rtStr(reply.body));
        // A body without an error must parse to an ok status before the file status is read from
        // the same response.
        ASSERT_TRUE(response->parseErrorXml(response->getBody())->ok());
        auto status = std::make_shared<WfsFileStatus>();
        auto xml = response->getResponseXml();
        ASSERT_TRUE(xml->getFileStatus(xml->getResponseNode(), status)->ok());
        EXPECT_EQ(status->getLen(), 5);
        EXPECT_EQ(*status->getOwner(), "alice");
    }
}

TEST_F(NamespaceRoundTrip, SecurityTokenTravelsAndIsChecked) {
    for (int signer : {1, 4}) {
        auto request = makeRequest(signer, "ak2", "sk2", "tok2", "getFileInfo", "/data/f");
        request->internalPrepareRequest();
        EXPECT_EQ(send(request, emulator().port()).status, 200) << "signer " << signer;
        // Differs from the accepted request in the token alone: key id and secret are right, so
        // the 403 comes down to the stale token.
        auto stale = makeRequest(signer, "ak2", "sk2", "old", "getFileInfo", "/data/f");
        stale->internalPrepareRequest();
        EXPECT_EQ(send(stale, emulator().port()).status, 403) << "signer " << signer;
    }
}

TEST_F(NamespaceRoundTrip, TamperedRequestsAreRefused) {
    // Each tamper function signs the request itself, and its place in the function is the point of
    // the case. Credentials swapped before signing give a signature made with the wrong key; a
    // header or URL changed after signing no longer matches a correct signature.
    struct Case {
        const char* what;
        int signer;
        std::function<void(WfsHttpRequest&)> tamper;
        const char* ec;
    } cases[] = {
        {"wrong secret V1", 1,
         [](WfsHttpRequest& r) {
             r.setAuthCredentials(std::make_shared<WdoAuthCredentials>(rtStr("ak1"), rtStr("bad")));
             r.internalPrepareRequest();
         },
         "SignatureDoesNotMatch"},
        {"wrong secret V4", 4,
         [](WfsHttpRequest& r) {
             r.setAuthCredentials(std::make_shared<WdoAuthCredentials>(rtStr("ak1"), rtStr("bad")));
             r.internalPrepareRequest();
         },
         "SignatureDoesNotMatch"},
        {"unknown key", 4,
         [](WfsHttpRequest& r) {
             r.setAuthCredentials(std::make_shared<WdoAuthCredentials>(rtStr("nobody"), rtStr("x")));
             r.internalPrepareRequest();
         },
         "InvalidAccessKeyId"},
        {"header changed V1", 1,
         [](WfsHttpRequest& r) {
             r.internalPrepareRequest();
             // This header was signed as "alice", so the new value must break the signature under
             // both schemes.
             r.setHeader(rtStr("x-kvy-dfs-requester"), rtStr("mallory"));
         },
         "SignatureDoesNotMatch"},
        {"header changed V4", 4,
         [](WfsHttpRequest& r) {
             r.internalPrepareRequest();
             r.setHeader(rtStr("x-kvy-dfs-requester"), rtStr("mallory"));
         },
         "SignatureDoesNotMatch"},
        {"sub-resource changed V1", 1,
         [](WfsHttpRequest& r) {
             r.internalPrepareRequest();
             auto url = *r.getUrl();
             // Replaces the four characters "?dfs", so "/?dfs" becomes "/?dfsadmin" and the signed
             // sub-resource no longer fits. If the URL had no "?dfs", find would return npos and
             // replace would throw.
             url.replace(url.find("?dfs"), 4, "?dfsadmin");
             r.setUrl(rtStr(url));
         },
         "SignatureDoesNotMatch"},
        {"query changed V4", 4,
         [](WfsHttpRequest& r) {
             r.internalPrepareRequest();
             r.setUrl(rtStr(*r.getUrl() + "&k=v"));
         },
         "SignatureDoesNotMatch"},
    };
    for (const auto& c : cases) {
        // A fresh request for each case keeps one case's changes out of the next.
        auto request = makeRequest(c.signer, "ak1", "sk1", "", "getFileInfo", "/data/f");
        c.tamper(*request);
        auto reply = send(request, emulator().port());
        EXPECT_EQ(reply.status, 403) << c.what;
        EXPECT_EQ(reply.headers["x-kvy-ec"], c.ec) << c.what;
    }
}

// The service reports a missing file with HTTP 200 and an error in the body, so a caller has to
// parse the body and can't rely on the HTTP status.
TEST_F(NamespaceRoundTrip, ServiceErrorBodyBecomesTheStatus) {
    auto request = makeRequest(4, "ak1", "sk1", "", "getFileInfo", "/data/missing");
    request->internalPrepareRequest();
    auto reply = send(request, emulator().port());
    ASSERT_EQ(reply.status, 200);
    auto response = std::make_shared<WfsHttpResponse>();
    // The request id has to be in the response headers before parsing, because parseErrorXml
    // appends it to the message. The expected text ends in a space after the id.
    response->getHeaders()["x-kvy-request-id"] = rtStr(reply.headers["x-kvy-request-id"]);
    auto status = response->parseErrorXml(rtStr(reply.body));
    EXPECT_EQ(status->getCode(), WfsCode::FileNotFound);
    EXPECT_EQ(status->getMessage(),
              "File does not exist: /data/missing [RequestId]: " + reply.headers["x-kvy-request-id"] + " ");
}

TEST_F(NamespaceRoundTrip, MissingCredentialsStopTheRequest) {
    // With empty credentials the preparation itself fails with 23005 and leaves no signature.
    // getHeader still gives a non-null pointer to an empty string for the header that was not set.
    auto request = makeRequest(4, "", "", "", "getFileInfo", "/data/f");
    request->internalPrepareRequest();
    EXPECT_EQ(request->getPrepareStatus()->code, 23005);
    EXPECT_TRUE(request->getHeader(rtStr("Authorization"))->empty());
    // Signer version 2 is refused with 1001 although its credentials are good; 0, 1 and 4 are the
    // versions the first test accepts.
    auto unsupported = makeRequest(2, "ak1", "sk1", "", "getFileInfo", "/data/f");
    unsupported->internalPrepareRequest();
    EXPECT_EQ(unsupported->getPrepareStatus()->code, 1001);
}

}  // namespace
