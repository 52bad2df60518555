// The object client's whole-object GET reads an answer's head as every transport reads it:
// each form of the shared table is taken or refused alike on the coroutine, curl and channel
// transports, and after a refused head the next GET on the same client gets its own answer.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testing/cpp/AnswerHeadForms.h"
#include "testing/cpp/ScriptedHttpPeer.h"
#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"
#include "wirax-cloud/core/object/WdcObjectHttpClient.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"
#include "wirax-store/core/http/WdoHttpClientService.h"
#include "wirax-store/core/http/WdoHttpErrorMapping.h"

namespace {

// Sends whole-object GETs to a scripted peer and checks how the client handles each form of answer
// head on three transports. For each pair of transport and form, a peer answers the first request
// with the form and later ones with a plain numbered body. The test then sends two GETs with the
// same options: the first shows whether the form is taken or refused, the second whether the
// client is still in step with the peer. Request and connection counts confirm that nothing was
// resent and that a connection is reused only after an accepted head.
std::shared_ptr<std::string> formsText(const std::string& text) { return std::make_shared<std::string>(text); }

std::shared_ptr<WdcObjectHttpOptions> formsOptions(const std::string& endpoint, WdoHttpLibType lib) {
    auto o = std::make_shared<WdcObjectHttpOptions>();
    o->setEndpoint(formsText(endpoint));
    o->setSecondLevelDomain(true);
    o->setObjectType(WDC_OBJECT_TYPE_S3);
    o->setSignerVersion(4);
    o->setHttpLib(lib);
    o->setRetryCount(1);  // one send: the peer's next answer is the next GET's
    o->setTimeout(3000);
    o->setCredentialProviderOptions(
        std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(formsText("test-ak"), formsText("test-sk")));
    return o;
}

// Method, dialect and operation are set before the options are applied, and the bucket and key
// after them. The client is looked up anew for each GET, so two calls with the same options object
// are what puts both requests on one client.
std::shared_ptr<WdcObjectHttpResponse> formsGet(const std::shared_ptr<WdcObjectHttpOptions>& o,
                                                const std::string& key) {
    auto r = std::make_shared<WdcObjectHttpRequest>();
    r->setMethod(GET);
    r->setObjectType(o->getObjectType());
    r->setOperation(WDC_OP_GET_OBJECT);
    WdcObjectHttpBaseCall(o).initRequestWithOptions(r);
    r->setBucket(formsText("test-bucket"));
    r->setObject(formsText(key));
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto client = WdoStoreCore::getInstance().getHttpClientService()->getHttpClient(ctx, o);
    EXPECT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    auto response = std::make_shared<WdcObjectHttpResponse>();
    // Without a client the response stays as constructed; the failed check on the context above
    // has already recorded why.
    if (client) client->sendRequest(r, response);
    return response;
}

TEST(WdcObjectHeadFormsTest, AWholeObjectGetTakesOrRefusesEveryFormOfAHeadAlike) {
    using wirax::testing::ScriptedHttpPeer;
    const struct {
        WdoHttpLibType lib;
        const char* name;
    } transports[] = {{WDO_HTTP_LIB_CORO, "coro"}, {WDO_HTTP_LIB_CURL, "curl"}, {WDO_HTTP_LIB_BRPC, "brpc"}};
    for (const auto& transport : transports) {
        for (const auto& k : wirax::testing::answerHeadForms()) {
            SCOPED_TRACE(std::string(transport.name) + ": " + k.name);
            // Declared before the peer, whose callback captures it by reference, so it outlives
            // every answer that the peer may still have to write.
            const std::string answer = k.answer(true);
            ScriptedHttpPeer peer([&](int n) {
                // Request 0 receives the form under test; request 1 receives a well-formed answer
                // with the body "answer-1".
                return ScriptedHttpPeer::Writes{
                    {n == 0 ? answer : ScriptedHttpPeer::answer("answer-" + std::to_string(n))}};
            });
            // Options of their own per peer: a client is kept per endpoint and options.
            auto o = formsOptions(peer.endpoint(), transport.lib);
            auto response = formsGet(o, "block-object");
            const auto status = response->getStatus();
            if (k.ok) {
                EXPECT_EQ(status->code, 0) << status->toString();
                EXPECT_EQ(response->getBody() ? *response->getBody() : std::string(), "hello");
            } else {
                EXPECT_NE(status->code, 0);
                const std::string message = status->message ? *status->message : std::string();
                // The failure kind is derived from the code together with the message, so a
                // timeout or a refused connection would not pass for a refused head.
                EXPECT_EQ(WdoHttpErrorMapping::failureOf(status->code, message),
                          WdoHttpErrorMapping::Failure::kProtocolError)
                    << message;
                EXPECT_NE(message.find(k.words), std::string::npos) << message;
                const auto body = response->getBody();
                // A refused answer may leave no body or a partial one, but neither of these two
                // payload texts may reach the caller as if it had been accepted.
                EXPECT_TRUE(!body || (*body != "hello" && *body != "hello-WRONG-")) << *body;
            }
            auto next = formsGet(o, "next-object");
            EXPECT_EQ(next->getStatus()->code, 0) << next->getStatus()->toString();
            // Exactly "answer-1" shows that no bytes left over from the first answer were read as
            // part of this one.
            EXPECT_EQ(next->getBody() ? *next->getBody() : std::string(), "answer-1");
            EXPECT_EQ(peer.requests(), 2);
            // After a refused head the client cannot tell where the answer ends, so the next GET
            // needs a second connection. After an accepted one the first connection is used again.
            EXPECT_EQ(peer.connections(), k.ok ? 1 : 2) << "the connection of a refused head was kept";
        }
    }
}

}  // namespace
