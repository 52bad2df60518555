// The block store service: object URLs of block keys, keys of paths under the data
// directory, set-up failures passed on from the adapter, and the clean-up of the whole data
// directory against the object-store emulator.
#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"

namespace wfs_cloud_backend_service_test {

// A named array is needed here, as a string literal cannot be a template argument.
inline constexpr char kObjectStore[] = "object_store.py";

std::shared_ptr<std::string> text(const std::string& value) { return std::make_shared<std::string>(value); }

// Deleting the whole data directory is out of reach of anyone holding the store's service
// (the tool's commands among them) ...
template <class T>
concept CleansUpPublicly = requires(T& service) {
    // Access is checked while the concept is evaluated, so a protected cleanUp() makes it false.
    // Outside a template the same call would stop the build.
    service.cleanUp();
};
static_assert(!CleansUpPublicly<WfsCloudBackendService>);

// ... and open to a caller built for it; this one is.
class CleaningService : public WfsCloudBackendService {
public:
    using WfsCloudBackendService::cleanUp;
    using WfsCloudBackendService::WfsCloudBackendService;
};
// Backs the assertion above as well: since the concept can be true, its false there comes from
// access and not from a method that was renamed or removed.
static_assert(CleansUpPublicly<CleaningService>);

// Gives each test configurations that point at the running emulator, services already set up from
// them, and a view of the keys left in bucket b.
class WfsCloudBackendServiceTest : public wirax::testing::EmulatorSuite<kObjectStore> {
protected:
    void SetUp() override {
        EmulatorSuite::SetUp();
        // Runs before every test in the process, so registering the kinds has to bear repetition.
        // It comes before any service is built.
        WdcBuiltinKinds::registerAll();
    }

    // Leaving out the endpoint gives a configuration that is complete but for one setting, which
    // the set-up failure test needs.
    static WfsBackendConf conf(const std::string& uri, bool withEndpoint = true) {
        auto config = std::make_shared<WdcStoreConfig>();
        std::map<std::string, std::string> settings{{"fs.wdo.accessKeyId", "test-ak"},
                                                    {"fs.wdo.accessKeySecret", "test-sk"},
                                                    {"fs.wdo.second.level.domain.enable", "true"},
                                                    {"fs.wdo.retry.count", "1"},
                                                    {"fs.wdo.tmp.data.cleaner.enable", "false"}};
        // Added separately because the emulator's address is known only at run time.
        if (withEndpoint) settings["fs.wdo.endpoint"] = emulator().endpoint();
        for (const auto& [key, value] : settings) config->setString(key, value);
        WfsBackendConf made;
        made.backendUri = text(uri);
        made.objectStoreConfig = config;
        return made;
    }
    static std::shared_ptr<CleaningService> started(const std::string& uri) {
        auto service = std::make_shared<CleaningService>(conf(uri));
        auto status = service->init();
        // Uses EXPECT because the ASSERT macros return void and this method returns a service. A
        // failed init is reported here, and the service is still handed back.
        EXPECT_TRUE(status->ok()) << status->toString();
        return service;
    }
    static std::set<std::string> keys() {
        rapidjson::Document doc;
        doc.Parse(emulator().request("GET", "/__control/state").body.c_str());
        std::set<std::string> found;
        // A bucket that the emulator has not created gives the empty set; indexing a missing
        // member is not allowed in rapidjson.
        if (!doc["buckets"].HasMember("b")) return found;
        for (const auto& member : doc["buckets"]["b"].GetObject()) found.insert(member.name.GetString());
        return found;
    }
};

TEST_F(WfsCloudBackendServiceTest, ObjectUrlsOfBlockKeys) {
    struct Case {
        std::string uri;  // the backend URI: bucket b, data directory from its path
        std::string key;
        bool withEndpoint;
        std::string url;
    };
    const std::string ep = emulator().endpoint();
    for (const auto& c : std::vector<Case>{
             {"kvy://b/data", "blk_1", false, "kvy://b/data/blk_1"},
             {"kvy://b/data", "blk_1", true, "kvy://b." + ep + "/data/blk_1"},
             {"kvy://b", "/x/y", false, "kvy://b/x/y"},
             {"kvy://b", "//x", false, "kvy://b//x"},
             {"kvy://b/data/", "/k", false, "kvy://b/data//k"},
             {"kvy://b/data", "", false, "kvy://b/data/"},
             {"kvy://b", "", false, "kvy://b/"},
         }) {
        auto service = started(c.uri);
        EXPECT_EQ(*service->getKvyFullPath(c.key, c.withEndpoint), c.url) << c.uri << " " << c.key;
    }
    auto service = started("kvy://b/data");
    // A full key is not placed under the data directory, and its leading slash is kept after the
    // separator, hence the two slashes.
    EXPECT_EQ(*service->getKvyFullPathWithFullKey("/k"), "kvy://b//k");
    EXPECT_EQ(*service->getKvyFullPathWithFullKey("a/k"), "kvy://b/a/k");
    // Compares pointers, so the service must pass on the adapter's object instead of making its
    // own copy.
    EXPECT_EQ(service->getBucket(), service->getKvyBackend()->getBucket()) << "the adapter's own text";
    EXPECT_EQ(*service->getBucket(), "b");
}

TEST_F(WfsCloudBackendServiceTest, KeysRelativeToTheDataDirectory) {
    auto service = started("kvy://b/data");
    const std::map<std::string, std::optional<std::string>> cases{{"data/a/b", "a/b"},       {"data", ""},
                                                                  {"data//a", "/a"},         {"database/x", "base/x"},
                                                                  {"other/a", std::nullopt}, {"dat", std::nullopt}};
    // nullopt stands for a path outside the data directory. Both methods must agree on that: the
    // conversion gives null exactly where isUnderDataDir says no. The directory itself is inside
    // and has the empty key, which is not null, and "data//a" loses one slash only.
    for (const auto& [path, key] : cases) {
        auto relative = service->convert2RelativeKey(text(path));
        EXPECT_EQ(service->isUnderDataDir(text(path)), key.has_value()) << path;
        ASSERT_EQ(static_cast<bool>(relative), key.has_value()) << path;
        if (key) {
            EXPECT_EQ(*relative, *key) << path;
        }
    }
    EXPECT_FALSE(service->isUnderDataDir(nullptr));
    EXPECT_FALSE(service->convert2RelativeKey(nullptr));

    // With no data directory the whole bucket is inside, and the key is the path without its
    // leading slash.
    auto whole = started("kvy://b");
    EXPECT_TRUE(whole->isUnderDataDir(text("any/path")));
    EXPECT_EQ(*whole->convert2RelativeKey(text("/any")), "any");
}

TEST_F(WfsCloudBackendServiceTest, SetUpFailuresComeFromTheAdapter) {
    struct Case {
        std::string uri;
        bool withEndpoint;
        std::string message;
    };
    for (const auto& c : std::vector<Case>{
             {"", true, "backend uri is empty"},
             {"kvy://.ep/data", true, "Invalid read path found being not able to parse "},
             {"kvy://b/data", false, "failed to init kvy store service, please check your configuration."},
         }) {
        // Built directly and not through started(), which expects init to succeed.
        WfsCloudBackendService service(conf(c.uri, c.withEndpoint));
        EXPECT_FALSE(service.getKvyBackend()) << "no adapter before init";
        auto status = service.init();
        EXPECT_EQ(static_cast<int>(status->getCode()), 30002) << c.uri;
        EXPECT_EQ(status->getMessage(), c.message) << c.uri;
    }
    // A URI that was never set must fail just as an empty one does, without a null being
    // dereferenced.
    WfsCloudBackendService unset(WfsBackendConf{});
    EXPECT_EQ(unset.init()->getMessage(), "backend uri is empty");
    // Here the URI is good and the store configuration is null, which gives the same code and
    // message as a missing endpoint.
    WfsBackendConf unconfigured;
    unconfigured.backendUri = text("kvy://b/data");
    WfsCloudBackendService noStore(unconfigured);
    auto status = noStore.init();
    EXPECT_EQ(static_cast<int>(status->getCode()), 30002);
    EXPECT_EQ(status->getMessage(), "failed to init kvy store service, please check your configuration.");
}

TEST_F(WfsCloudBackendServiceTest, CleanUpRemovesTheDataDirectoryOnly) {
    // "data/" is the directory's own marker object and must go too, while "database/x" shares the
    // leading text without being inside the directory.
    ASSERT_EQ(emulator()
                  .request("POST", "/__control/objects",
                           R"({"bucket": "b", "objects": [{"key": "data/", "size": 0}, {"key": "data/loc/1", "size": 2},
                               {"key": "data/loc/1_3.meta", "size": 11}, {"key": "database/x", "size": 1},
                               {"key": "top", "size": 1}]})")
                  .status,
              200);
    started("kvy://b/data")->cleanUp();
    EXPECT_EQ(keys(), (std::set<std::string>{"database/x", "top"}));

    // With no data directory the whole bucket would go: the root is never deleted.
    started("kvy://b")->cleanUp();
    EXPECT_EQ(keys(), (std::set<std::string>{"database/x", "top"}));
}

}  // namespace wfs_cloud_backend_service_test
