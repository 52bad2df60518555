// The store-interface behaviours that every store kind keeps through the meta and IO
// tables, written once and run against the object store (both dialects, on the object-store
// emulator) and the file-system store (on the namespace emulator): the status of files,
// directories and missing paths, the open call's flag and existence rules, and the tables
// by type. Each kind names the differences it is allowed; the object calls of the object
// store have their own suite (WdcStoreConformanceTest).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "testing/cpp/EmulatorProcess.h"
#include "wfs-client-nextarch/tests/WfsNamespaceStoreSuite.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoIOContext.h"
#include "wirax-store/core/WdoGetFileStatusCall.h"
#include "wirax-store/core/WdoIOOperation.h"
#include "wirax-store/core/WdoListDirCall.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoObjectOperation.h"
#include "wirax-store/core/WdoOpenCall.h"
#include "wirax-store/core/WdoPutObjectCall.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"
#include "wirax-store/core/WdoStoreRepository.h"
#include "wirax-store/core/WdoStoreService.h"

namespace {

using wirax::testing::EmulatorProcess;
using wirax::testing::text;

inline constexpr char kObjectScript[] = "object_store.py";

std::shared_ptr<WdoStore> storeOf(const std::shared_ptr<WdoStoreConfig>& config) {
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto store = WdoStoreService::getInstance()->getRepository()->getStore(ctx, config);
    EXPECT_TRUE(store) << ctx->getStatus()->toString();
    return store;
}

// The object store: files are objects, a directory is a marker object "<key>/".
template <const char* Scheme>
struct ObjectStoreKind {
    static constexpr const char* kScript = kObjectScript;
    static constexpr bool kHasObjectTable = true;
    // Allowed difference: the object store lists through its object table, not listDir.
    static constexpr bool kHasListDir = false;
    static constexpr bool kHasStreams = true;

    static std::string uri(const std::string& path) { return std::string(Scheme).append("://test-bucket").append(path); }
    static std::shared_ptr<WdoStore> makeStore(EmulatorProcess& emulator) {
        WdcBuiltinKinds::registerAll();
        auto config = std::make_shared<WdcStoreConfig>();
        config->storeUri = text(uri("/"));
        for (const auto& [k, v] : std::map<std::string, std::string>{{"fs.wdo.endpoint", emulator.endpoint()},
                                                                     {"fs.wdo.second.level.domain.enable", "true"},
                                                                     {"fs.wdo.accessKeyId", "test-ak"},
                                                                     {"fs.wdo.accessKeySecret", "test-sk"},
                                                                     {"fs.wdo.retry.count", "1"},
                                                                     {"fs.wdo.retry.interval.millisecond", "10"},
                                                                     {"fs.wdo.tmp.data.cleaner.enable", "false"}}) {
            config->setString(k, v);
        }
        return storeOf(config);
    }
    static void seed(const std::shared_ptr<WdoStore>& store, EmulatorProcess&, const std::string& path, int64_t size,
                     bool dir) {
        static const std::string bytes(64, 'x');
        auto objects = store->getObjectOperation();
        auto ctx = store->createStoreHandleCtx(nullptr);
        auto options = objects->putObjectOptions(ctx);
        options->bucket = text("test-bucket");
        options->key = text(path.substr(1) + (dir ? "/" : ""));
        options->buffer = bytes.data();
        options->length = dir ? 0 : size;
        store->perform(ctx, objects->putObjectCall(ctx, options));
        ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    }
};
inline constexpr char kKvy[] = "kvy";
inline constexpr char kS3[] = "s3";

// The file-system store: files and directories are inodes of the namespace.
struct FileSystemStoreKind {
    static constexpr const char* kScript = wirax::testing::kNamespaceScript;
    // Allowed difference: the file-system store has no table of raw object operations.
    static constexpr bool kHasObjectTable = false;
    static constexpr bool kHasListDir = true;
    // Allowed difference: its file input and output streams are not built yet, so an open
    // fails (4001) before it asks whether the file exists.
    static constexpr bool kHasStreams = false;

    static std::string rootUri(EmulatorProcess& emulator) { return "tqr://ns1." + emulator.endpoint(); }
    static std::string uriOn(EmulatorProcess& emulator, const std::string& path) { return rootUri(emulator) + path; }
    static std::shared_ptr<WdoStore> makeStore(EmulatorProcess& emulator) {
        WfsBuiltinKinds::registerAll();
        auto config = std::make_shared<WfsStoreConfig>();
        config->storeUri = text(rootUri(emulator) + "/");
        config->loginUser = std::make_shared<WdoLoginUser>(text("alice"));
        for (const auto& [key, value] : wirax::testing::namespaceStoreKeys()) config->setString("fs.tqr." + key, value);
        return storeOf(config);
    }
    static void seed(const std::shared_ptr<WdoStore>&, EmulatorProcess& emulator, const std::string& path, int64_t size,
                     bool dir) {
        const std::string json = dir ? R"([{"path": ")" + path + R"(", "isDir": true}])"
                                     : R"([{"path": ")" + path + R"(", "length": )" + std::to_string(size) + "}]";
        ASSERT_EQ(emulator.request("POST", "/__control/inodes", json).status, 200) << json;
    }
};

template <class Kind>
class WdoStoreInterfaceConformanceTest : public wirax::testing::EmulatorSuite<Kind::kScript> {
protected:
    using Suite = wirax::testing::EmulatorSuite<Kind::kScript>;

    void SetUp() override {
        Suite::SetUp();
        if (this->HasFatalFailure()) return;
        store_ = Kind::makeStore(Suite::emulator());
        ASSERT_TRUE(store_);
    }

    std::string uri(const std::string& path) {
        if constexpr (std::is_same_v<Kind, FileSystemStoreKind>) {
            return Kind::uriOn(Suite::emulator(), path);
        } else {
            return Kind::uri(path);
        }
    }
    void seed(const std::string& path, int64_t size, bool dir = false) {
        Kind::seed(store_, Suite::emulator(), path, size, dir);
    }

    std::shared_ptr<WdoGetFileStatusCall> status(const std::string& path) {
        auto meta = store_->getMetaOperation();
        auto ctx = store_->createStoreHandleCtx(nullptr);
        auto options = meta->getFileStatusOptions(ctx);
        options->path = text(uri(path));
        return meta->getFileStatusCall(ctx, options);
    }

    struct Opened {
        std::shared_ptr<WdoStoreHandleCtx> ctx;
        std::shared_ptr<WdoIOContext> io;
    };
    Opened open(const std::string& path, int32_t flags) {
        auto io = store_->getIOOperation();
        auto ctx = store_->createStoreHandleCtx(nullptr);
        auto options = io->openOptions(ctx);
        options->path = text(uri(path));
        options->flags = flags;
        auto call = io->openCall(ctx, options);
        EXPECT_TRUE(call);
        if (!call) return {ctx, nullptr};
        store_->perform(ctx, call);
        return {ctx, call->result};
    }

    std::shared_ptr<WdoStore> store_;
};

using StoreKinds = ::testing::Types<ObjectStoreKind<kKvy>, ObjectStoreKind<kS3>, FileSystemStoreKind>;
TYPED_TEST_SUITE(WdoStoreInterfaceConformanceTest, StoreKinds);

TYPED_TEST(WdoStoreInterfaceConformanceTest, StatusOfFilesDirectoriesAndMissingPaths) {
    this->seed("/sic", 0, true);
    this->seed("/sic/file", 5);
    this->seed("/sic/dir", 0, true);
    struct Case {
        const char* path;
        int code;
        int32_t type;
        int64_t size;
    } cases[] = {{"/sic/file", 0, 2, 5}, {"/sic/dir", 0, 1, 0}, {"/sic/missing", 3001, 0, 0}};
    for (const auto& c : cases) {
        auto call = this->status(c.path);
        ASSERT_TRUE(call);
        auto ctx = this->store_->createStoreHandleCtx(nullptr);
        this->store_->perform(ctx, call);
        EXPECT_EQ(ctx->getStatus()->code, c.code) << c.path << ": " << ctx->getStatus()->toString();
        if (c.code != 0) {
            EXPECT_FALSE(call->result) << c.path;
            continue;
        }
        ASSERT_TRUE(call->result) << c.path;
        EXPECT_EQ(call->result->type, c.type) << c.path;
        EXPECT_EQ(call->result->size, c.size) << c.path;
    }
}

TYPED_TEST(WdoStoreInterfaceConformanceTest, OpenRefusesFlagsOutOfRangeAndMissingFiles) {
    this->seed("/sic", 0, true);
    this->seed("/sic/file", 5);
    for (int32_t flags : {0, -1, 262143}) {
        auto opened = this->open("/sic/file", flags);
        EXPECT_EQ(opened.ctx->getStatus()->code, 4001) << flags;
        EXPECT_EQ(*opened.ctx->getErrMsg(), "open flags not supported") << flags;
        EXPECT_FALSE(opened.io) << flags;
    }
    auto missing = this->open("/sic/missing", 0x10000);
    EXPECT_FALSE(missing.ctx->isOk());
    if (TypeParam::kHasStreams) {
        EXPECT_EQ(missing.ctx->getStatus()->code, 3001) << missing.ctx->getStatus()->toString();
    }
    EXPECT_FALSE(missing.io);
    // Creating without overwriting finds the file there.
    auto exists = this->open("/sic/file", 1);
    EXPECT_FALSE(exists.ctx->isOk());
    if (TypeParam::kHasStreams) {
        EXPECT_EQ(exists.ctx->getStatus()->code, 4111) << exists.ctx->getStatus()->toString();
    }
    EXPECT_FALSE(exists.io);
}

TYPED_TEST(WdoStoreInterfaceConformanceTest, TablesOfTheStore) {
    EXPECT_TRUE(this->store_->getMetaOperation());
    EXPECT_TRUE(this->store_->getIOOperation());
    EXPECT_EQ(static_cast<bool>(this->store_->getObjectOperation()), TypeParam::kHasObjectTable);
    // The directory listing of the meta table, or its refusal where the kind lists otherwise.
    auto meta = this->store_->getMetaOperation();
    auto ctx = this->store_->createStoreHandleCtx(nullptr);
    auto options = meta->listDirOptions(ctx);
    options->path = text(this->uri("/"));
    auto call = meta->listDirCall(ctx, options);
    EXPECT_EQ(static_cast<bool>(call), TypeParam::kHasListDir);
    if (!TypeParam::kHasListDir) {
        EXPECT_EQ(ctx->getStatus()->code, 4001);
    }
}

}  // namespace
