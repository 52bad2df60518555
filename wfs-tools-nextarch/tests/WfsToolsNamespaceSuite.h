#pragma once

// The namespace service emulator for the command framework's suites: reset before each case,
// with the access info a store needs to start, and a file-system store on it.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <map>
#include <memory>
#include <string>

#include "testing/cpp/EmulatorProcess.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/WfsBuiltinKinds.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoLoginUser.h"
#include "wirax-store/core/WdoStoreRepository.h"
#include "wirax-store/core/WdoStoreService.h"

namespace wfs_tools_testing {

inline constexpr char kNamespaceScript[] = "namespace_service.py";

inline std::shared_ptr<std::string> text(const std::string& value) { return std::make_shared<std::string>(value); }

// Keys every store of these suites needs besides its URI; the tests write them under "fs.tqr.".
inline const std::map<std::string, std::string>& storeKeys() {
    static const std::map<std::string, std::string> keys = {{"accessKeyId", "test-ak"},
                                                            {"accessKeySecret", "test-sk"},
                                                            {"second.level.domain.enable", "true"},
                                                            {"region", "cn-test"},
                                                            {"tmp.data.cleaner.enable", "false"}};
    return keys;
}

class NamespaceSuite : public wirax::testing::EmulatorSuite<kNamespaceScript> {
protected:
    void SetUp() override {
        WfsBuiltinKinds::registerAll();
        EmulatorSuite::SetUp();
        ASSERT_EQ(emulator().request("POST", "/__control/reset").status, 200);
        ASSERT_EQ(emulator()
                      .request("POST", "/__control/access",
                               R"({"accessInfo": {"dataUri": "kvy://blocks.data/", "uid": "u-7"}})")
                      .status,
                  200);
    }

    std::string rootUri() { return "tqr://ns1." + emulator().endpoint() + "/"; }

    // A started store on the emulator's namespace, or a failed assertion.
    std::shared_ptr<WfsStoreSystem> startStore() {
        auto config = std::make_shared<WfsStoreConfig>();
        config->storeUri = text(rootUri());
        config->loginUser = std::make_shared<WdoLoginUser>(text("alice"));
        for (const auto& [key, value] : storeKeys()) {
            config->setString("fs.tqr." + key, value);
        }
        auto ctx = std::make_shared<WdoHandleCtx>();
        auto store = std::dynamic_pointer_cast<WfsStoreSystem>(
            WdoStoreService::getInstance()->getRepository()->getStore(ctx, config));
        EXPECT_TRUE(store);
        return store;
    }

    void inodes(const std::string& json) {
        ASSERT_EQ(emulator().request("POST", "/__control/inodes", json).status, 200);
    }

    int rpcCount(const char* type) {
        rapidjson::Document doc;
        doc.Parse(emulator().request("GET", "/__control/rpcs").body.c_str());
        return doc["counts"].HasMember(type) ? doc["counts"][type].GetInt() : 0;
    }
};

}  // namespace wfs_tools_testing
