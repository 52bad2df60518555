// A namespace call whose transport throws fails with a status naming the exception; the
// exception never leaves the call, as it never leaves an object call.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetMigFileInfoCall.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/http/WdoHttpClient.h"
#include "wirax-store/core/http/WdoHttpClientRepository.h"
#include "wirax-store/core/http/WdoHttpClientService.h"

namespace {

// Transports that throw where an answer was too large for memory, or something stranger.
class BadAllocClient : public WdoHttpClient {
public:
    fluxcoro::coro::Lazy<void> doAsyncSendRequest(std::shared_ptr<WdoHttpRequest>,
                                                  std::shared_ptr<WdoHttpResponse>) override {
        throw std::bad_alloc();
        co_return;
    }
};
class OddThrowingClient : public WdoHttpClient {
public:
    fluxcoro::coro::Lazy<void> doAsyncSendRequest(std::shared_ptr<WdoHttpRequest>,
                                                  std::shared_ptr<WdoHttpResponse>) override {
        throw 7;
        co_return;
    }
};

// A namespace call whose client service hands out the given client.
struct FrameProbe : WfsGetMigFileInfoCall {
    explicit FrameProbe(std::shared_ptr<WdoHttpClient> client)
        : WfsGetMigFileInfoCall(std::make_shared<WfsHttpOptions>()) {
        auto repository = std::make_shared<WdoHttpClientRepository>();
        repository->registerIdentityFunc("WfsHttpClient", [](auto, auto) { return std::string("probe"); });
        repository->registerCreateFunc("WfsHttpClient", [client](auto, auto) { return client; });
        clientService = std::make_shared<WdoHttpClientService>(repository);
    }
};

TEST(WfsInnerCallFrameTest, AnExceptionFromTheTransportFailsTheCallAndNeverLeavesIt) {
    const struct {
        std::shared_ptr<WdoHttpClient> client;
        const char* message;
    } cases[] = {
        {std::make_shared<BadAllocClient>(), "the send failed with an exception: std::bad_alloc"},
        {std::make_shared<OddThrowingClient>(), "the send failed with an exception"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.message);
        FrameProbe call(k.client);
        call.setPath(std::make_shared<std::string>("/m"));
        auto ctx = std::make_shared<WfsStoreHandleCtx>();
        EXPECT_NO_THROW(call.execute(ctx));
        ASSERT_FALSE(ctx->isOk());
        EXPECT_NE(ctx->getStatus()->toString().find(k.message), std::string::npos) << ctx->getStatus()->toString();
    }
}

}  // namespace
