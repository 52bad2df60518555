#pragma once

// The object-store adapter against the object-store emulator: a set-up adapter on the
// bucket "test-bucket" with data directory "data", seeding of objects, and a count of the
// requests that reached the bucket.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoObjectOperation.h"
#include "wirax-store/core/WdoPutObjectCall.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"
#include "wirax-store/core/WdoStoreRepository.h"
#include "wirax-store/core/WdoStoreService.h"

namespace wfs_backend_testing {

inline std::shared_ptr<std::string> text(const std::string& value) { return std::make_shared<std::string>(value); }

// n bytes that differ from their neighbours, so a shifted or zero-filled read shows.
inline std::string pattern(size_t n) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>('A' + (i * 7) % 53);
    return bytes;
}

inline constexpr char kObjectStore[] = "object_store.py";

class WfsKvyBackendFixture : public wirax::testing::EmulatorSuite<kObjectStore> {
protected:
    void SetUp() override {
        EmulatorSuite::SetUp();
        WdcBuiltinKinds::registerAll();
    }

    static std::shared_ptr<WdcStoreConfig> config(bool withEndpoint = true) {
        auto c = std::make_shared<WdcStoreConfig>();
        std::map<std::string, std::string> settings{{"fs.wdo.accessKeyId", "test-ak"},
                                                    {"fs.wdo.accessKeySecret", "test-sk"},
                                                    {"fs.wdo.second.level.domain.enable", "true"},
                                                    {"fs.wdo.retry.count", "1"},
                                                    {"fs.wdo.retry.interval.millisecond", "10"},
                                                    {"fs.wdo.tmp.data.cleaner.enable", "false"}};
        if (withEndpoint) settings["fs.wdo.endpoint"] = emulator().endpoint();
        for (const auto& [k, v] : settings) c->setString(k, v);
        return c;
    }
    // An adapter on "<scheme>://test-bucket/data": "kvy" speaks the Kvy dialect, any other
    // scheme the S3 one.
    std::shared_ptr<WfsKvyBackend> backend(const std::string& scheme = "kvy") {
        auto made = std::make_shared<WfsKvyBackend>(config());
        auto status = made->init(text(scheme + "://test-bucket/data"));
        EXPECT_TRUE(status->ok()) << status->toString();
        return made;
    }
    void seed(const std::string& objectsJson) {
        auto reply = emulator().request("POST", "/__control/objects",
                                        "{\"bucket\": \"test-bucket\", \"objects\": " + objectsJson + "}");
        ASSERT_EQ(reply.status, 200) << reply.body;
        clearJournal();
    }
    // An object with the given bytes, put through the store's own object call.
    static void put(const std::string& key, const std::string& body) {
        auto c = config();
        c->storeUri = text("kvy://test-bucket");
        auto ctx = std::make_shared<WdoHandleCtx>();
        auto store = WdoStoreService::getInstance()->getRepository()->getStore(ctx, c);
        ASSERT_TRUE(store) << "no store for the emulator";
        auto objects = store->getObjectOperation();
        ASSERT_TRUE(objects);
        auto callCtx = store->createStoreHandleCtx(nullptr);
        auto options = objects->putObjectOptions(callCtx);
        options->bucket = text("test-bucket");
        options->key = text(key);
        options->buffer = body.data();
        options->length = static_cast<int64_t>(body.size());
        auto call = objects->putObjectCall(callCtx, options);
        ASSERT_TRUE(call);
        store->perform(callCtx, call);
        ASSERT_TRUE(callCtx->isOk()) << key;
    }
    void clearJournal() { requestsBefore = bucketRequests().size(); }
    // Requests that reached the bucket since the last clearJournal.
    int requests() { return static_cast<int>(seen().size()); }
    // Every request that reached the bucket since the last reset, oldest first.
    static wirax::testing::RequestJournal bucketRequests() {
        return emulator().journal().where([](const auto& entry) { return entry.path.starts_with("/test-bucket"); });
    }
    // What reached the bucket since the last clearJournal, oldest first.
    wirax::testing::RequestJournal seen() { return bucketRequests().since(requestsBefore); }
    // GetObject requests among them.
    int gets() {
        int n = 0;
        for (const auto& request : seen()) n += request.method == "GET";
        return n;
    }
    // The emulator's state document (buckets, restores, tags ...).
    static std::shared_ptr<rapidjson::Document> state() {
        auto document = std::make_shared<rapidjson::Document>();
        document->Parse(emulator().request("GET", "/__control/state").body.c_str());
        return document;
    }
    size_t requestsBefore = 0;
};

}  // namespace wfs_backend_testing
