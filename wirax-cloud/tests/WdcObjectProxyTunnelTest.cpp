// The object client against the object-store emulator over https, directly and through a
// proxy's CONNECT tunnel (https_proxy, which the curl transport honours): each GET and HEAD
// gives the same bytes and fields both ways, on the first request of a connection and on the
// kept one, whether the body comes framed by its length or in chunks.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/cpp/ConnectProxy.h"
#include "testing/cpp/ControlBody.h"
#include "testing/cpp/EmulatorProcess.h"
#include "testing/cpp/ScratchDir.h"
#include "testing/cpp/TestCertificates.h"
#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"
#include "wirax-cloud/core/object/WdcObjectHttpClient.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"
#include "wirax-store/core/http/WdoHttpClient.h"
#include "wirax-store/core/http/WdoHttpClientService.h"

namespace {

using wirax::testing::ConnectProxy;
using wirax::testing::ControlBody;
using wirax::testing::EmulatorProcess;
using wirax::testing::ProxyEnvironment;

std::shared_ptr<std::string> tunnelStr(const std::string& text) { return std::make_shared<std::string>(text); }

// The version is the signer's, and the name serves only the failure trace.
struct Dialect {
    WdcObjectType type;
    int version;
    const char* name;
};

struct Transport {
    WdoHttpLibType lib;
    const char* name;
};

// What a GET or a HEAD gave.
struct Seen {
    // Starts at -1 because 0 means success: a result that was never filled in must not pass for a
    // good one.
    int code = -1;
    std::string body;
    std::string etag;
    // Kept as the header's text and not as a number, so a missing length (empty) differs from a
    // length of 0 and the two routes must agree to the character.
    std::string length;
    std::string crc;
    // Compares all members, so a field added to the struct joins the direct-against-proxied
    // comparison by itself. The stream operator below has to be extended by hand.
    bool operator==(const Seen&) const = default;
};

// GoogleTest prints values through this operator when a comparison fails; without it a mismatch
// would show as raw bytes.
std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << "code " << s.code << ", " << s.body.size() << " bytes \"" << s.body << "\", ETag " << s.etag
               << ", Content-Length " << s.length << ", CRC-64 " << s.crc;
}

// The certificates and the emulator are set up once for the suite. What goes wrong there is kept
// in error_, which SetUp turns into a failure for each test instead of letting it run against a
// store that is not there.
class WdcObjectProxyTunnelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        certs_ = new wirax::testing::ScratchDir("wirax-object-tunnel");
        // The certificate is issued for the loopback address, and options() hands clients the
        // ca.pem from the same directory to check it against.
        error_ = wirax::testing::makeTestCertificates(certs_->path(), "IP:127.0.0.1");
        // The emulator needs the certificate files just made, so it is not started when making
        // them failed.
        if (error_.empty()) {
            store_ = new EmulatorProcess("object_store.py",
                                         {"--tls-cert", *certs_ / "server.pem", "--tls-key", *certs_ / "server.key"});
            error_ = store_->start();
        }
    }
    static void TearDownTestSuite() {
        // The store goes first, while the directory with its certificate and key still exists.
        // Deleting a null pointer does nothing, so this also holds when the set-up stopped early.
        delete store_;
        store_ = nullptr;
        delete certs_;
        certs_ = nullptr;
    }
    void SetUp() override { ASSERT_EQ(error_, ""); }

    // Returns a new object on each call. The test relies on this when it changes the timeout of
    // one pass without touching the others.
    static std::shared_ptr<WdcObjectHttpOptions> options(const Dialect& dialect, const Transport& transport) {
        auto o = std::make_shared<WdcObjectHttpOptions>();
        o->setEndpoint(tunnelStr(store_->endpoint()));
        o->setSecondLevelDomain(true);
        o->setObjectType(dialect.type);
        o->setSignerVersion(dialect.version);
        o->setHttpLib(transport.lib);
        o->setEnableHttps(true);
        o->setString("https.ca.file", *certs_ / "ca.pem");
        // Keeps a failure on a connection's first request visible, where a repeated attempt could
        // hide it.
        o->setRetryCount(1);
        o->setCredentialProviderOptions(
            std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(tunnelStr("test-ak"), tunnelStr("test-sk")));
        return o;
    }

    // The client a call of these options sends through (a call's making registers the
    // object client's kind with the service).
    static std::shared_ptr<WdoHttpClient> clientFor(const std::shared_ptr<WdcObjectHttpOptions>& o) {
        WdcObjectHttpBaseCall call(o);
        auto ctx = std::make_shared<WdoHandleCtx>();
        auto client = WdoStoreCore::getInstance().getHttpClientService()->getHttpClient(ctx, o);
        // Not fatal, because GoogleTest's fatal checks work only in functions returning void. The
        // caller may therefore get a null client after a failed check.
        EXPECT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
        EXPECT_TRUE(std::dynamic_pointer_cast<WdcObjectHttpClient>(client));
        return client;
    }

    static std::shared_ptr<WdcObjectHttpResponse> send(const std::shared_ptr<WdcObjectHttpOptions>& o,
                                                       WdoHttpMethod method, const std::string& key,
                                                       const std::string& body = "") {
        return send(clientFor(o), o, method, key, body);
    }

    // Sends through a client the caller holds, so several calls can use one connection. The
    // overload above looks the client up anew and suits single requests.
    static std::shared_ptr<WdcObjectHttpResponse> send(const std::shared_ptr<WdoHttpClient>& client,
                                                       const std::shared_ptr<WdcObjectHttpOptions>& o,
                                                       WdoHttpMethod method, const std::string& key,
                                                       const std::string& body = "") {
        auto r = std::make_shared<WdcObjectHttpRequest>();
        r->setMethod(method);
        r->setObjectType(o->getObjectType());
        r->setOperation(method == PUT ? WDC_OP_PUT_OBJECT : method == GET ? WDC_OP_GET_OBJECT : WDC_OP_HEAD_OBJECT);
        WdcObjectHttpBaseCall(o).initRequestWithOptions(r);
        r->setBucket(tunnelStr("test-bucket"));
        r->setObject(tunnelStr(key));
        if (!body.empty()) {
            r->setBody(tunnelStr(body));
        }
        auto response = std::make_shared<WdcObjectHttpResponse>();
        // Without a client nothing is sent and the response goes back as constructed; clientFor
        // has already recorded the failure by then.
        if (client) {
            client->sendRequest(r, response);
        }
        return response;
    }

    static Seen seen(const std::shared_ptr<WdcObjectHttpResponse>& response) {
        Seen s;
        s.code = response->getStatus()->code;
        // The body is copied only on success, so a failed answer is compared by its code and
        // headers. The copy is needed because the view refers to data that belongs to the
        // response.
        if (s.code == 0) {
            const auto view = response->getBodyView();
            s.body.assign(view.data(), view.size());
        }
        // A header that is absent becomes an empty text, which keeps the comparison free of null
        // pointers.
        auto field = [&](const char* name) {
            auto v = response->getHeader(name);
            return v ? *v : std::string();
        };
        s.etag = field("ETag");
        s.length = field("Content-Length");
        s.crc = field("x-kvy-hash-crc64ecma");
        return s;
    }

    static inline wirax::testing::ScratchDir* certs_ = nullptr;
    static inline EmulatorProcess* store_ = nullptr;
    static inline std::string error_;
};

// Two transports, two dialects and two framings make eight rounds. Each round sends the same three
// requests directly and then through the proxy, and compares the answers one by one.
TEST_F(WdcObjectProxyTunnelTest, GetAndHeadGiveTheSameBytesAndFieldsDirectlyAndThroughATunnel) {
    const Dialect dialects[] = {{WDC_OBJECT_TYPE_KVY, 4, "Kvy V4"}, {WDC_OBJECT_TYPE_S3, 4, "S3 V4"}};
    const Transport transports[] = {{WDO_HTTP_LIB_CURL, "curl"}, {WDO_HTTP_LIB_BRPC, "brpc"}};
    const std::string content = "abcdefghijklmnopqrstuvwxyz";
    // Gives each round a key of its own and, further down, timeouts of its own.
    int serial = 0;
    for (const auto& transport : transports) {
        for (const auto& dialect : dialects) {
            for (const bool chunked : {false, true}) {
                SCOPED_TRACE(std::string(transport.name) + " " + dialect.name +
                             (chunked ? ", chunked GETs" : ", length-framed GETs"));
                const std::string key = "tunnel-object-" + std::to_string(++serial);
                ASSERT_EQ(send(options(dialect, transport), PUT, key, content)->getStatus()->code, 0);
                std::vector<Seen> direct;
                std::vector<Seen> proxied;
                for (const bool viaProxy : {false, true}) {
                    // The rule covers the GETs of this round's key, and names the framing also
                    // when it is not chunked. The earlier PUT and the HEAD do not match it.
                    ASSERT_TRUE(store_->addFault(ControlBody()
                                                     .set("method", "GET")
                                                     .set("path_regex", key)
                                                     .set("chunked", chunked)
                                                     .set("count", -1)));
                    ConnectProxy proxy;
                    // Holds a value only in the proxied pass. It is declared after the proxy, so
                    // it is destroyed before it when the pass ends, and the next pass starts
                    // without it.
                    std::optional<ProxyEnvironment> environment;
                    if (viaProxy) {
                        environment.emplace(proxy.url());
                    }
                    // Options of their own: a client, and a connection, of their own.
                    auto o = options(dialect, transport);
                    // Makes the timeout differ for each round and route: round 1 uses 4002
                    // directly and 4003 through the proxy, round 2 uses 4004 and 4005. Equal
                    // options could hand the proxied pass the direct pass's client and its open
                    // connection.
                    o->setConnectionTimeout(4000 + serial * 2 + (viaProxy ? 1 : 0));
                    const auto client = clientFor(o);
                    auto& seenHere = viaProxy ? proxied : direct;
                    // The order matters: the first GET opens the connection, and the second GET
                    // and the HEAD must then work on the one that was kept.
                    for (const WdoHttpMethod method : {GET, GET, HEAD}) {
                        seenHere.push_back(seen(send(client, o, method, key)));
                    }
                    // Removes the rule so that the next pass or round adds its own and does not
                    // run under this one.
                    ASSERT_EQ(store_->request("DELETE", "/__control/fault").status, 200);
                    if (viaProxy) {
                        // Three requests must have used one tunnel. A count of 3 would mean a new
                        // CONNECT for each, and the kept connection would not have been tested at
                        // all.
                        EXPECT_EQ(proxy.tunnels(), 1) << "each request was not sent on the kept tunnel";
                    }
                }
                // Follows the order of the method list above, so index 2 is the HEAD and the body
                // check below expects content only for indexes 0 and 1.
                const char* names[] = {"the connection's first GET", "a GET on the kept connection", "a HEAD"};
                for (size_t i = 0; i < direct.size(); ++i) {
                    SCOPED_TRACE(names[i]);
                    EXPECT_EQ(direct[i].code, 0) << direct[i];
                    EXPECT_EQ(direct[i].body, i < 2 ? content : "");
                    EXPECT_FALSE(direct[i].etag.empty());
                    // The CRC-64 header is required only of Kvy answers; for S3 it just has to be
                    // the same on both routes.
                    if (dialect.type == WDC_OBJECT_TYPE_KVY) {
                        EXPECT_FALSE(direct[i].crc.empty());
                    }
                    EXPECT_EQ(proxied[i], direct[i]);
                }
            }
        }
    }
}

}  // namespace
