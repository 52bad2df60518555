#pragma once

// What the inner-call tests share: the four signers, options against a store, and a plain
// signed PUT to store objects without the put call; and the object store of the store-level
// tests on a server.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "wirax-base/core/WcomCrc64.h"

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

// Other bytes of the same length and CRC-64 as `original`, as another writer could make
// them: `prefix`, then letters from '`' to 'o' (printable, safe in JSON and XML). At a fixed
// length CRC-64 is affine over GF(2): flipping one bit of the text changes the CRC by a fixed
// vector whatever the other bits, so the four low bits of each byte after the prefix are
// solved for the wanted CRC. Empty when no solution is found (too few bytes after the prefix)
// or the result is `original` itself; the result is checked against WcomCrc64.
inline std::string crc64Twin(const std::string& original, const std::string& prefix) {
    if (prefix.size() > original.size()) return {};
    auto crcOf = [](const std::string& text) { return WcomCrc64::CalcCrc(0, text.data(), text.size()); };
    std::string twin = prefix + std::string(original.size() - prefix.size(), '`');
    const uint64_t base = crcOf(twin);
    struct Flip {
        size_t at;
        char bit;
        uint64_t change;
    };
    std::vector<Flip> flips;
    for (size_t at = prefix.size(); at < twin.size(); ++at) {
        for (int bit = 0; bit < 4; ++bit) {
            std::string flipped = twin;
            flipped[at] = static_cast<char>(flipped[at] ^ (1 << bit));
            flips.push_back({at, static_cast<char>(1 << bit), crcOf(flipped) ^ base});
        }
    }
    // Elimination: basis[b] is a change with highest bit b, and the flips that make it.
    struct Row {
        uint64_t change = 0;
        std::vector<bool> flips;
    };
    std::vector<Row> basis(64);
    for (size_t k = 0; k < flips.size(); ++k) {
        Row row{flips[k].change, std::vector<bool>(flips.size())};
        row.flips[k] = true;
        for (int b = 63; b >= 0 && row.change != 0; --b) {
            if (((row.change >> b) & 1u) == 0) continue;
            if (basis[b].change == 0) {
                basis[b] = row;
                break;
            }
            row.change ^= basis[b].change;
            for (size_t j = 0; j < flips.size(); ++j) row.flips[j] = row.flips[j] != basis[b].flips[j];
        }
    }
    uint64_t wanted = base ^ crcOf(original);
    std::vector<bool> chosen(flips.size());
    for (int b = 63; b >= 0; --b) {
        if (((wanted >> b) & 1u) == 0) continue;
        if (basis[b].change == 0) return {};
        wanted ^= basis[b].change;
        for (size_t j = 0; j < flips.size(); ++j) chosen[j] = chosen[j] != basis[b].flips[j];
    }
    for (size_t j = 0; j < flips.size(); ++j) {
        if (chosen[j]) twin[flips[j].at] = static_cast<char>(twin[flips[j].at] ^ flips[j].bit);
    }
    if (twin == original || crcOf(twin) != crcOf(original)) return {};
    return twin;
}

}  // namespace wirax::testing
