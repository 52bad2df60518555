// With no connection kept per host (0, within the setting's range) the curl transport sends
// every request, each on a connection of its own, as the other transports do. A test
// program of its own: the curl handle pool is the process's, and a handle an earlier test
// left idle would carry the requests whatever the setting.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testing/cpp/ScriptedHttpPeer.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/http/WdoHttpClient.h"
#include "wirax-store/core/http/WdoHttpClientOptions.h"
#include "wirax-store/core/http/WdoHttpRequest.h"
#include "wirax-store/core/http/WdoHttpResponse.h"

namespace {

using wirax::testing::ScriptedHttpPeer;

TEST(CurlNoConnectionKeptTest, EachRequestIsSentOnAConnectionOfItsOwn) {
    ScriptedHttpPeer peer([](int n) {
        return ScriptedHttpPeer::Writes{{ScriptedHttpPeer::answer(std::string("r").append(std::to_string(n)))}};
    });
    auto options = std::make_shared<WdoHttpClientOptions>();
    options->setHttpLib(WDO_HTTP_LIB_CURL);
    options->setRetryCount(1);
    options->setTimeout(3000);
    options->setMaxConnsPerHost(0);
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto client = WdoHttpClient::create(ctx, options);
    ASSERT_TRUE(ctx->isOk());
    for (int i = 0; i < 3; ++i) {
        auto request = std::make_shared<WdoHttpRequest>();
        request->setUrl(std::make_shared<std::string>("http://" + peer.endpoint() + "/r"));
        auto response = std::make_shared<WdoHttpResponse>();
        client->sendRequest(request, response);
        ASSERT_TRUE(response->isOk()) << response->getStatus()->toString();
        EXPECT_EQ(*response->getBody(), std::string("r").append(std::to_string(i)));
    }
    EXPECT_EQ(peer.requests(), 3);
    EXPECT_EQ(peer.connections(), 3) << "a connection was kept";
}

}  // namespace
