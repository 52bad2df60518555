#pragma once

// What the inner-call tests share: the four signers, options against a store, and a plain
// signed PUT to store objects without the put call; and the object store of the store-level
// tests on a server.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"
#include "wirax-cloud/core/object/WdcObjectHttpClient.h"
#include "wirax-cloud/core/object/WdcObjectHttpOptions.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/WdoStoreRepository.h"
#include "wirax-store/core/WdoStoreService.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"
#include "wirax-store/core/http/WdoHttpClientService.h"

namespace wirax::testing {

inline constexpr char kObjectStoreEmulator[] = "object_store.py";

inline std::shared_ptr<std::string> callStr(const std::string& text) { return std::make_shared<std::string>(text); }

struct CallSigner {
    WdcObjectType dialect;
    int version;
    const char* name;
};
inline const std::vector<CallSigner> kCallSigners = {{WDC_OBJECT_TYPE_KVY, 4, "Kvy V4"},
                                                     {WDC_OBJECT_TYPE_KVY, 1, "Kvy V1"},
                                                     {WDC_OBJECT_TYPE_S3, 2, "S3 V2"},
                                                     {WDC_OBJECT_TYPE_S3, 4, "S3 V4"}};

inline std::shared_ptr<WdcObjectHttpOptions> callOptions(const std::string& endpoint, const CallSigner& signer,
                                                         const std::string& ak = "test-ak",
                                                         const std::string& sk = "test-sk") {
    auto o = std::make_shared<WdcObjectHttpOptions>();
    o->setEndpoint(callStr(endpoint));
    o->setSecondLevelDomain(true);
    o->setObjectType(signer.dialect);
    o->setSignerVersion(signer.version);
    o->setRetryCount(3);
    o->setRetryInterval(10);
    o->setCredentialProviderOptions(
        std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(callStr(ak), callStr(sk)));
    return o;
}

// A signed PUT of a body with extra headers; the status of the exchange.
inline std::shared_ptr<WdoStatus> rawPut(const std::shared_ptr<WdcObjectHttpOptions>& o, const std::string& key,
                                         const std::string& body,
                                         const std::vector<std::pair<std::string, std::string>>& headers,
                                         const std::string& bucket = "test-bucket") {
    auto r = std::make_shared<WdcObjectHttpRequest>();
    r->setMethod(PUT);
    r->setObjectType(o->getObjectType());
    r->setOperation(WDC_OP_PUT_OBJECT);
    WdcObjectHttpBaseCall(o).initRequestWithOptions(r);
    r->setBucket(callStr(bucket));
    r->setObject(callStr(key));
    r->setBody(callStr(body));
    for (const auto& [name, value] : headers) r->setHeader(callStr(name), callStr(value));
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto client = WdoStoreCore::getInstance().getHttpClientService()->getHttpClient(ctx, o);
    auto response = std::make_shared<WdcObjectHttpResponse>();
    if (!client) return ctx->getStatus();
    client->sendRequest(r, response);
    return response->getStatus();
}

// The object store of bucket "test-bucket" on the server at endpoint, from the store
// repository, with one retry and no temporary-file cleaner; `settings` add to or replace
// the "fs.wdo." keys. Empty, with a failed expectation, when it does not start.
inline std::shared_ptr<WdoStore> objectStore(const std::string& scheme, const std::string& endpoint,
                                             std::map<std::string, std::string> settings = {},
                                             const std::string& ak = "test-ak", const std::string& sk = "test-sk") {
    auto config = std::make_shared<WdcStoreConfig>();
    config->storeUri = callStr(scheme + "://test-bucket/");
    settings.insert({{"fs.wdo.endpoint", endpoint},
                     {"fs.wdo.second.level.domain.enable", "true"},
                     {"fs.wdo.accessKeyId", ak},
                     {"fs.wdo.accessKeySecret", sk},
                     {"fs.wdo.retry.count", "1"},
                     {"fs.wdo.retry.interval.millisecond", "10"},
                     {"fs.wdo.tmp.data.cleaner.enable", "false"}});
    for (const auto& [k, v] : settings) config->setString(k, v);
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto store = WdoStoreService::getInstance()->getRepository()->getStore(ctx, config);
    EXPECT_TRUE(store) << ctx->getStatus()->toString();
    return store;
}

}  // namespace wirax::testing
