// The program suite's own set-up: a command started on its configuration reaches both
// emulators, the namespace service for the store and the object store for the block data.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/WfsBuiltinKinds.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"
#include "wfs-tools-nextarch/common/WfsCommandBase.h"
#include "wfs-tools-nextarch/tests/WfsFsckProgramSuite.h"

namespace wfs_fsck_program_suite_test {

class StartOnly : public WfsCommandBase {
public:
    StartOnly() : WfsCommandBase(-1) {}
    std::shared_ptr<WordList> getOptions() override { return makeWordList({}); }
    std::shared_ptr<WordList> getParams() override { return makeWordList({}); }
    std::shared_ptr<WfsStatus> doRun() override { return WfsStatus::OK(); }
};

class WfsFsckProgramSuiteTest : public wfs_tools_testing::FsckProgramSuite {
protected:
    void SetUp() override {
        FsckProgramSuite::SetUp();
        WfsBuiltinKinds::registerAll();  // as the program's main does
        setenv("WIRAXSDK_CONF_DIR", configDir().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("WIRAXSDK_CONF_DIR");
        FsckProgramSuite::TearDown();
    }
};

TEST_F(WfsFsckProgramSuiteTest, CommandStoreReachesTheBlockDataOnTheObjectStore) {
    objects(R"([{"key": "data/loc/7", "size": 5, "storage_class": "Archive"}])");
    StartOnly command;
    std::shared_ptr<WfsStoreSystem> store;
    auto status = command.initFileSystem(std::make_shared<std::string>(uriOf("/")), store);
    ASSERT_TRUE(status->ok()) << status->toString();
    auto blocks = store->getWfsStoreContext()->getBackendService();
    ASSERT_TRUE(blocks);
    const auto url = blocks->getKvyFullPath("loc/7", false);
    EXPECT_EQ(*url, "kvy://blocks/data/loc/7");

    WfsKvyFileStatus found;
    auto request = std::make_shared<WfsBeGetStatusRequest>();
    request->path = url;
    request->fileStatus = &found;
    request->lsExtended = true;
    status = blocks->getKvyBackend()->getStatus(request);
    ASSERT_TRUE(status->ok()) << status->toString();
    EXPECT_EQ(found.length, 5);
    EXPECT_EQ(*found.storageClass, "Archive");
}

// A case of a parameterised test (its name is "<test>/<parameter>") has one folder directly in
// the temporary directory, and nothing of it is left there once it ends.
class WfsFsckProgramSuiteParamTest : public wfs_tools_testing::FsckProgramSuite,
                                     public ::testing::WithParamInterface<int> {
protected:
    void TearDown() override {
        FsckProgramSuite::TearDown();
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const std::string prefix = "wiraxfsck-" + std::to_string(::getpid()) + "-" + name.substr(0, name.find('/'));
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
            EXPECT_FALSE(entry.path().filename().string().starts_with(prefix)) << entry.path() << " left behind";
        }
    }
};

TEST_P(WfsFsckProgramSuiteParamTest, EachCaseHasOneFolderOfItsOwn) {
    EXPECT_EQ(configDir().parent_path(), std::filesystem::temp_directory_path());
    EXPECT_TRUE(std::filesystem::is_directory(configDir() / "logs"));
}

INSTANTIATE_TEST_SUITE_P(Cases, WfsFsckProgramSuiteParamTest, ::testing::Values(1, 2));

}  // namespace wfs_fsck_program_suite_test
