#pragma once

// The namespace service emulator with a file-system store on it, for the suites of the
// client and of the tools: the emulator is reset before each case, and a store is started
// on its namespace with the keys every such store needs plus what the suite adds.
#include <dirent.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/WfsBuiltinKinds.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeReadRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoLoginUser.h"
#include "wirax-store/core/WdoStoreRepository.h"
#include "wirax-store/core/WdoStoreService.h"

namespace wirax::testing {

inline constexpr char kNamespaceScript[] = "namespace_service.py";

// Where a call runs: on the caller's thread, or in the background with the caller waiting.
enum class Mode { Caller, Background };
inline constexpr Mode kModes[] = {Mode::Caller, Mode::Background};
inline const char* nameOf(Mode mode) { return mode == Mode::Caller ? "caller's thread" : "background"; }

inline std::shared_ptr<std::string> text(const std::string& value) { return std::make_shared<std::string>(value); }

// Keys every store on the emulator needs besides its URI; they are written under "fs.tqr.".
inline const std::map<std::string, std::string>& namespaceStoreKeys() {
    static const std::map<std::string, std::string> keys = {{"accessKeyId", "test-ak"},
                                                            {"accessKeySecret", "test-sk"},
                                                            {"second.level.domain.enable", "true"},
                                                            {"region", "cn-test"},
                                                            {"tmp.data.cleaner.enable", "false"}};
    return keys;
}

class WfsNamespaceStoreSuite : public EmulatorSuite<kNamespaceScript> {
protected:
    // With `withAccessInfo`, each case starts with the access info set (setAccessInfo()).
    explicit WfsNamespaceStoreSuite(bool withAccessInfo = false) : withAccessInfo_(withAccessInfo) {}

    void SetUp() override {
        WfsBuiltinKinds::registerAll();
        EmulatorSuite::SetUp();
        ASSERT_EQ(emulator().request("POST", "/__control/reset").status, 200);
        if (withAccessInfo_) {
            setAccessInfo();
        }
    }

    // The access info a store's data side needs (its block URI and user id).
    static void setAccessInfo() {
        ASSERT_EQ(emulator()
                      .request("POST", "/__control/access",
                               R"({"accessInfo": {"dataUri": "kvy://blocks.data/", "uid": "u-7"}})")
                      .status,
                  200);
    }

    static std::string rootUri() { return "tqr://ns1." + emulator().endpoint() + "/"; }

    // A store configuration on the emulator's namespace for user "alice": namespaceStoreKeys() and then
    // `keys`, both under "fs.tqr.".
    static std::shared_ptr<WfsStoreConfig> storeConfig(const std::map<std::string, std::string>& keys = {}) {
        auto config = std::make_shared<WfsStoreConfig>();
        config->storeUri = text(rootUri());
        config->loginUser = std::make_shared<WdoLoginUser>(text("alice"));
        for (const auto& [key, value] : namespaceStoreKeys()) {
            config->setString("fs.tqr." + key, value);
        }
        for (const auto& [key, value] : keys) {
            config->setString("fs.tqr." + key, value);
        }
        return config;
    }

    // A started store for `config`, or null with a failed expectation that says why.
    static std::shared_ptr<WfsStoreSystem> startStore(const std::shared_ptr<WfsStoreConfig>& config) {
        auto ctx = std::make_shared<WdoHandleCtx>();
        auto store = std::dynamic_pointer_cast<WfsStoreSystem>(
            WdoStoreService::getInstance()->getRepository()->getStore(ctx, config));
        EXPECT_TRUE(store) << (ctx->getStatus()->message ? *ctx->getStatus()->message : "");
        return store;
    }
    static std::shared_ptr<WfsStoreSystem> startStore() { return startStore(storeConfig()); }

private:
    bool withAccessInfo_;
};

// Both sides of a file-system store: the namespace emulator, and an object-store emulator
// (started once for the suite) holding the data bucket, whose data directory is "data".
// Each case starts with the object store reset, the bucket made and the access info naming
// it; stores started with dataStoreConfig() reach the block data there.
class WfsDataSideSuite : public WfsNamespaceStoreSuite {
protected:
    explicit WfsDataSideSuite(std::string bucket) : bucket_(std::move(bucket)) {}

    static void SetUpTestSuite() {
        WfsNamespaceStoreSuite::SetUpTestSuite();
        objects_ = std::make_unique<EmulatorProcess>("object_store.py");
        objectsError_ = objects_->start();
    }
    static void TearDownTestSuite() {
        objects_.reset();
        WfsNamespaceStoreSuite::TearDownTestSuite();
        for (const auto& dir : stagingDirs_) {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
        stagingDirs_.clear();
    }

    // A local staging directory named for `prefix` and this process under the temporary
    // directory, made when missing; it goes, with what is left in it, when the suite ends.
    static std::string stagingDir(const std::string& prefix) {
        std::string dir = std::string(::testing::TempDir()) + prefix + std::to_string(::getpid());
        ::mkdir(dir.c_str(), 0755);
        stagingDirs_.insert(dir);
        return dir;
    }

    void SetUp() override {
        WfsNamespaceStoreSuite::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(objectsError_.empty()) << "object store emulator did not start: " << objectsError_;
        ASSERT_TRUE(objects_->reset());
        ASSERT_EQ(objects_->request("POST", "/__control/buckets", "[\"" + bucket_ + "\"]").status, 200);
        ASSERT_EQ(emulator()
                      .request("POST", "/__control/access",
                               R"({"accessInfo": {"dataUri": "kvy://)" + bucket_ + R"(/data", "dataEndpoint": ")" +
                                   objects_->endpoint() + R"(", "uid": ""}})")
                      .status,
                  200);
    }

    // A store configuration whose block data is reached on the object store (not on the
    // namespace service's own endpoint), with `keys` besides.
    static std::shared_ptr<WfsStoreConfig> dataStoreConfig(std::map<std::string, std::string> keys = {}) {
        keys["data.endpoint"] = objects_->endpoint();
        return storeConfig(keys);
    }

    static EmulatorProcess& objects() { return *objects_; }
    const std::string& bucket() const { return bucket_; }

    // The object store's state: buckets with their objects, and the open uploads.
    static std::shared_ptr<rapidjson::Document> objectState() {
        auto doc = std::make_shared<rapidjson::Document>();
        doc->Parse(objects_->request("GET", "/__control/state").body.c_str());
        return doc;
    }
    static size_t pendingUploads() { return (*objectState())["uploads"].MemberCount(); }
    // The bytes of the object at "data/<key>" of the bucket, read through `service`; null
    // when there is none.
    std::shared_ptr<std::string> storedObject(const std::shared_ptr<WfsCloudBackendService>& service,
                                              const std::shared_ptr<WfsHttpOptions>& options,
                                              const std::string& key) const {
        auto doc = objectState();
        const auto& objects = (*doc)["buckets"][bucket_.c_str()];
        const std::string full = "data/" + key;
        if (!objects.HasMember(full.c_str())) return nullptr;
        auto request = std::make_shared<WfsBeReadRequest>();
        std::shared_ptr<std::string> out;
        request->path = service->getKvyFullPath(key, false);
        request->length = objects[full.c_str()]["size"].GetUint64();
        request->buffer = &out;
        request->options = options->getOperationOptions();
        if (request->length == 0) return std::make_shared<std::string>();
        auto status = service->getKvyBackend()->read(request);
        EXPECT_TRUE(status->ok()) << status->toString();
        return out;
    }
    // Names of the files left in the writers' private directory under `tmpDir`.
    static std::vector<std::string> privateTempFiles(const std::string& tmpDir) {
        std::vector<std::string> names;
        const std::string dir = tmpDir + "/wiraxfs-" + std::to_string(::geteuid());
        if (DIR* d = ::opendir(dir.c_str())) {
            while (auto* e = ::readdir(d)) {
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
            }
            ::closedir(d);
        }
        return names;
    }

private:
    std::string bucket_;
    static inline std::unique_ptr<EmulatorProcess> objects_;
    static inline std::string objectsError_;
    static inline std::set<std::string> stagingDirs_;
};

}  // namespace wirax::testing
