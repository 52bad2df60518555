// A program built from the static libraries, as the tool is, does not map libcurl until the
// curl transport sends its first request: a run whose requests all take the other
// transports never pays for loading it. A test program of its own, so that nothing else
// has sent through curl in its process.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/http/WdoHttpClient.h"
#include "wirax-store/core/http/WdoHttpClientOptions.h"
#include "wirax-store/core/http/WdoHttpRequest.h"
#include "wirax-store/core/http/WdoHttpResponse.h"

namespace {

bool curlMapped() {
    void* handle = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        ::dlclose(handle);  // drops only the reference RTLD_NOLOAD took
    }
    return handle != nullptr;
}

std::shared_ptr<WdoHttpResponse> sendRefused(WdoHttpLibType kind) {
    auto options = std::make_shared<WdoHttpClientOptions>();
    options->setHttpLib(kind);
    options->setRetryCount(0);
    options->setTimeout(500);
    options->setConnectionTimeout(200);
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto client = WdoHttpClient::create(ctx, options);
    EXPECT_TRUE(ctx->isOk());
    auto request = std::make_shared<WdoHttpRequest>();
    request->setUrl(std::make_shared<std::string>("http://127.0.0.1:1/x"));  // refused at once
    auto response = std::make_shared<WdoHttpResponse>();
    client->sendRequest(request, response);
    return response;
}

TEST(CurlOpenedOnFirstUseTest, OnlyTheCurlTransportsFirstRequestMapsTheLibrary) {
    EXPECT_FALSE(curlMapped()) << "libcurl was mapped when the program started";

    for (const WdoHttpLibType other : {WDO_HTTP_LIB_CORO, WDO_HTTP_LIB_BRPC}) {
        auto response = sendRefused(other);
        EXPECT_FALSE(response->getStatus()->isOk());
        EXPECT_FALSE(curlMapped()) << "a request on transport " << other << " mapped libcurl";
    }

    auto curl = sendRefused(WDO_HTTP_LIB_CURL);
    ASSERT_FALSE(curl->getStatus()->isOk());
    // Refused by the peer, as libcurl reports it: the library was opened and did the transfer.
    EXPECT_NE(curl->getStatus()->code, WdoCode::NotSupported) << curl->getStatus()->toString();
    EXPECT_NE(curl->getStatus()->toString().find("Couldn't connect"), std::string::npos)
        << curl->getStatus()->toString();
    EXPECT_TRUE(curlMapped());
}

}  // namespace
