// The tools' copy of a store file to the local disk through the real file input stream,
// against the namespace and object-store emulators: files of several blocks, a composed
// block, a file with delta generations and a file whose block reads need their block token
// arrive byte for byte; a file whose block cannot be read leaves no local file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/tests/WfsNamespaceStoreSuite.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-tools-nextarch/tests/WfsToolsNamespaceSuite.h"
#include "wirax-base/tests/BlockBytesTesting.h"

namespace wfs_read_file_end_to_end_test {

using wfs_block_testing::base64;
using wfs_block_testing::bytesOf;
using wirax::testing::text;
namespace fs = std::filesystem;

class WfsReadFileEndToEndTest : public wirax::testing::WfsDataSideSuite {
protected:
    WfsReadFileEndToEndTest() : WfsDataSideSuite("copies") {}

    void SetUp() override {
        WfsDataSideSuite::SetUp();
        if (HasFatalFailure()) return;
        char pattern[] = "/tmp/wfs-read-file-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        store_ = startStore(dataStoreConfig({{"prefetchsize", "2"}, {"default.blocksize", "4096"}}));
        ASSERT_TRUE(store_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
        WfsDataSideSuite::TearDown();
    }

    void seedObject(const std::string& key, const std::string& body) {
        const std::string json =
            R"({"bucket": "copies", "objects": [{"key": ")" + key + R"(", "body_b64": ")" + base64(body) + "\"}]}";
        ASSERT_EQ(objects().request("POST", "/__control/objects", json).status, 200);
    }
    void seedInode(const std::string& json) {
        ASSERT_EQ(emulator().request("POST", "/__control/inodes", json).status, 200);
    }
    std::shared_ptr<WfsStatus> copy(const std::string& source, const std::string& entry) {
        return command_.readFile(store_, text(source), text(dir_), text(entry), false, false, false);
    }
    static std::string contentOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    wfs_tools_testing::BareCommand command_;
    std::shared_ptr<WfsStoreSystem> store_;
    std::string dir_;
};

TEST_F(WfsReadFileEndToEndTest, FilesOfEveryBlockKindArriveByteForByte) {
    // /blocks: three blocks of 4096 bytes, the second composed of three slice objects, and
    // a short last block: more than one window of block locations and many read chunks.
    const std::string a = bytesOf(4096, 1), b = bytesOf(4096, 2), c = bytesOf(4096, 3), d = bytesOf(1234, 4);
    seedObject("data/.tqrdata/31", a);
    seedObject("data/.tqrdata/32/0", b.substr(0, 1000));
    seedObject("data/.tqrdata/32/1", b.substr(1000, 3000));
    seedObject("data/.tqrdata/32/2", b.substr(4000));
    seedObject("data/.tqrdata/33", c);
    seedObject("data/.tqrdata/34", d);
    // /delta: one block with two generations over it and a zero tail.
    const std::string base = bytesOf(4096, 5), g2 = bytesOf(1500, 6);
    seedObject("data/.tqrdata/41", base);
    seedObject("data/.tqrdata/16500.delta/2/0", g2);
    seedInode(R"j([{"path": "/blocks", "length": 13522,
        "blocks": [{"blockId": 31, "numBytes": 4096}, {"blockId": 32, "numBytes": 4096},
                   {"blockId": 33, "numBytes": 4096}, {"blockId": 34, "numBytes": 1234}]},
        {"path": "/delta", "fileId": 16500, "length": 5000, "blocks": [{"blockId": 41, "numBytes": 4096}],
         "deltas": [{"generationStamp": 2, "blocks": [{"fileOffset": 3000, "numBytes": 1500, "backendType": 1}]},
                    {"generationStamp": 3, "blocks": [{"fileOffset": 100, "numBytes": 50, "backendType": 1,
                                                       "dataType": 1}]}]}])j");

    auto status = copy("/blocks", "blocks");
    ASSERT_TRUE(status->ok()) << status->toString();
    EXPECT_TRUE(contentOf(dir_ + "/blocks") == a + b + c + d);

    status = copy("/delta", "delta");
    ASSERT_TRUE(status->ok()) << status->toString();
    std::string expected = base + std::string(904, '\0');
    expected.replace(3000, 1500, g2);
    expected.replace(100, 50, std::string(50, '\0'));
    EXPECT_TRUE(contentOf(dir_ + "/delta") == expected);

    // With block tokens checked by the store, the copy still arrives whole.
    ASSERT_EQ(objects()
                  .request("POST", "/__control/config",
                           R"({"block_tokens": {"bucket": "copies", "prefix": "data/.tqrdata/"}})")
                  .status,
              200);
    status = copy("/blocks", "blocks-with-tokens");
    ASSERT_TRUE(status->ok()) << status->toString();
    EXPECT_TRUE(contentOf(dir_ + "/blocks-with-tokens") == a + b + c + d);
}

TEST_F(WfsReadFileEndToEndTest, AnUnreadableBlockLeavesNoLocalFile) {
    seedObject("data/.tqrdata/51", bytesOf(4096, 1));
    seedInode(R"([{"path": "/broken", "length": 8192,
        "blocks": [{"blockId": 51, "numBytes": 4096}, {"blockId": 52, "numBytes": 4096}]}])");
    auto status = copy("/broken", "broken");
    EXPECT_FALSE(status->ok());
    EXPECT_FALSE(fs::exists(dir_ + "/broken"));
}

}  // namespace wfs_read_file_end_to_end_test
