// The file-system handle: every file-system code reaches the store layer through one table,
// with the "Caused by error" message, while the file-system status stays readable.
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct CodeCase {
    int wfs;
    int wdo;
};

// The table as the store layer's callers rely on it, written out independently.
constexpr CodeCase kCodeCases[] = {
    {30001, 3001}, {30002, 3005}, {30003, 4001}, {30004, 4120}, {30005, 3005}, {30006, 3005}, {30007, 4112},
    {30008, 4130}, {30009, 4121}, {30013, 4122}, {30014, 4001}, {30015, 4129}, {30017, 3005}, {30018, 5002},
    {30019, 4133}, {30020, 4110}, {30021, 5002}, {30022, 5002}, {30026, 4111}, {30027, 4123}, {30028, 4124},
    {30029, 4125}, {30030, 3005}, {30034, 5002}, {30038, 4126}, {30044, 1005}, {30045, 1005}, {30060, 4127},
    {30061, 4128}, {30217, 3005}, {31000, 3005},
};

TEST(WfsStoreHandleCtxTest, EveryFileSystemCodeMapsThroughTheTable) {
    for (const auto& c : kCodeCases) {
        auto ctx = std::make_shared<WfsStoreHandleCtx>();
        ctx->setWfsStatus(std::make_shared<WfsStatus>(static_cast<WfsCode>(c.wfs), "m"));
        EXPECT_FALSE(ctx->isOk()) << c.wfs;
        EXPECT_EQ(ctx->getStatus()->code, c.wdo) << c.wfs;
        ASSERT_TRUE(ctx->getStatus()->message) << c.wfs;
        EXPECT_EQ(ctx->getStatus()->message->rfind("Caused by error " + std::to_string(c.wfs) + ": ", 0), 0u) << c.wfs;
        EXPECT_EQ(static_cast<int>(ctx->getWfsStatus()->getCode()), c.wfs);
        EXPECT_EQ(ctx->getWfsStatus()->getMessage(), "m");
    }
}

TEST(WfsStoreHandleCtxTest, MessageCarriesTheCodeWordsWithoutLineFeeds) {
    auto ctx = std::make_shared<WfsStoreHandleCtx>();
    ctx->setStatus(std::make_shared<WfsStatus>(WfsCode::IOError, "disk\nfull"));
    EXPECT_EQ(ctx->getStatus()->code, 3005);
    EXPECT_EQ(*ctx->getStatus()->message, "Caused by error 30005: IO error: diskfull");

    ctx->setStatus(std::make_shared<WfsStatus>(WfsCode::FileNotFound, "no /a"));
    EXPECT_EQ(ctx->getStatus()->code, 3001);
    EXPECT_EQ(*ctx->getStatus()->message, "Caused by error 30001: no /a");
}

TEST(WfsStoreHandleCtxTest, TranslationNeverWritesTheStatusItWasGiven) {
    auto shared = std::make_shared<WfsStatus>(WfsCode::Corruption, "bad");
    auto ctx = std::make_shared<WfsStoreHandleCtx>();
    ctx->setWfsStatus(shared);
    EXPECT_EQ(shared->code, 30002);
    EXPECT_EQ(*shared->message, "bad");

    ctx->setWfsStatus(WfsStatus::OK());
    EXPECT_TRUE(ctx->isOk());
    EXPECT_EQ(ctx->getStatus()->code, 0);
    EXPECT_FALSE(ctx->getStatus()->message);
}

TEST(WfsStoreHandleCtxTest, SetErrorKeepsTheCodeAndClearRestoresOk) {
    auto ctx = std::make_shared<WfsStoreHandleCtx>();
    EXPECT_TRUE(ctx->isOk());
    EXPECT_EQ(ctx->getStatus(), WfsStatus::OK());  // a new handle allocates no status

    ctx->setError(4001, "wfs store not support copy yet.");
    EXPECT_FALSE(ctx->isOk());
    EXPECT_EQ(ctx->getStatus()->code, 4001);
    EXPECT_EQ(*ctx->getStatus()->message, "wfs store not support copy yet.");

    ctx->clear();
    EXPECT_TRUE(ctx->isOk());

    ctx->setError(1001, std::shared_ptr<std::string>());
    EXPECT_EQ(*ctx->getStatus()->message, "");
}

TEST(WfsStoreHandleCtxTest, AFileSystemCodeAloneMakesTheHandleFail) {
    auto status = std::make_shared<WfsStatus>(WfsCode::Retriable, "later");
    status->code = 0;
    auto ctx = std::make_shared<WfsStoreHandleCtx>();
    ctx->WdoHandleCtx::setStatus(status);  // bypasses the translation on purpose
    EXPECT_FALSE(ctx->isOk());
}

TEST(WfsStoreHandleCtxTest, AStoreLayerStatusIsKeptUnchanged) {
    auto ctx = std::make_shared<WfsStoreHandleCtx>();
    ctx->setStatus(std::make_shared<WdoStatus>(4120, "config is null"));
    EXPECT_EQ(ctx->getStatus()->code, 4120);
    EXPECT_EQ(*ctx->getStatus()->message, "config is null");
    ctx->setStatus(nullptr);
    EXPECT_TRUE(ctx->isOk());
}

}  // namespace
