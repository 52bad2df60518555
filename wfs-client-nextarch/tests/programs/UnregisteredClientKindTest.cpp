// A namespace call in a program that never entered the HTTP client kinds gets no client:
// it must fail with a status, never end OK with nothing sent. Nor does a client made there
// directly (it has no credential provider) crash when used. A test program of its own, so
// that nothing has registered the kinds in its process.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/http/WfsHttpClient.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"
#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetFileInfoCall.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"

TEST(UnregisteredClientKind, CallFailsInsteadOfSucceedingWithoutSending) {
    auto text = [](const char* s) { return std::make_shared<std::string>(s); };
    auto options = std::make_shared<WfsHttpOptions>();
    // Nothing listens here: a call that did send would fail differently.
    options->setEndpoint(text("127.0.0.1:9"));
    options->setBucket(text("ns1"));
    options->setCredentialProviderOptions(
        std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(text("ak"), text("sk")));
    WfsGetFileInfoCall call(options);
    call.setPath(text("/a"));
    auto ctx = std::make_shared<WfsStoreHandleCtx>();
    call.execute(ctx);
    ASSERT_FALSE(ctx->isOk());
    EXPECT_NE(ctx->getStatus()->toString().find("Failed to get WfsHttpClient"), std::string::npos)
        << ctx->getStatus()->toString();
}

TEST(UnregisteredClientKind, ClientMadeDirectlyFailsWithAStatusInsteadOfCrashing) {
    auto text = [](const char* s) { return std::make_shared<std::string>(s); };
    auto options = std::make_shared<WfsHttpOptions>();
    options->setEndpoint(text("127.0.0.1:9"));
    options->setCredentialProviderOptions(
        std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(text("ak"), text("sk")));
    const std::string message = "Failed to get WfsHttpClient, please check your configuration.";

    auto ctx = std::make_shared<WfsStoreHandleCtx>();
    EXPECT_EQ(WfsHttpClient::create(ctx, options), nullptr);
    ASSERT_FALSE(ctx->isOk());
    EXPECT_EQ(ctx->getWfsStatus()->getMessage(), message);

    // Used all the same, after its init failed: the request is refused, not sent unsigned.
    auto client = std::make_shared<WfsHttpClient>();
    client->init(std::make_shared<WfsStoreHandleCtx>(), options);
    auto request = std::make_shared<WfsHttpRequest>();
    request->setBucket(text("ns1"));
    request->initRequestXml(text("getFileInfo"));
    request->setBody(request->getRequestXml()->getXmlString());
    auto response = std::make_shared<WfsHttpResponse>();
    client->sendRequest(request, response);
    ASSERT_NE(response->getWfsStatus(), nullptr);
    EXPECT_EQ(response->getWfsStatus()->getCode(), WfsCode::Corruption);
    EXPECT_EQ(response->getWfsStatus()->getMessage(), message);
}
