// A namespace call in a program that never entered the HTTP client kinds gets no client:
// it must fail with a status, never end OK with nothing sent. A test program of its own, so
// that nothing has registered the kinds in its process.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetFileInfoCall.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"

TEST(UnregisteredClientKind, CallFailsInsteadOfSucceedingWithoutSending) {
    auto text = [](const char* s) { return std::make_shared<std::string>(s); };
    auto options = std::make_shared<WfsHttpOptions>();
    // Nothing listens here: a call that did send would fail differently.
    options->setEndpoint(text("127.0.0.1:9"));
    options->setBucket(text("ns1"));
    options->setCredentialProviderOptions(std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(text("ak"), text("sk")));
    WfsGetFileInfoCall call(options);
    call.setPath(text("/a"));
    auto ctx = std::make_shared<WfsStoreHandleCtx>();
    call.execute(ctx);
    ASSERT_FALSE(ctx->isOk());
    EXPECT_NE(ctx->getStatus()->toString().find("Failed to get WfsHttpClient"), std::string::npos)
        << ctx->getStatus()->toString();
}
