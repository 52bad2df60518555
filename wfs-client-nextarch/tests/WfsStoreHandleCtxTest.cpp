// The file-system handle: every file-system code reaches the store layer through one table,
// with the "Caused by error" message, while the file-system status stays readable.
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace {

// Each case gives a handle one file-system status and reads it back through both getters:
// getStatus() must show the store-layer code, getWfsStatus() the original code and the bare
// message. The second view is needed because the table is not reversible: Corruption and IOError
// both become 3005.
TEST(WfsStoreHandleCtxTest, StatedCodesReachTheStoreLayerTranslated) {
    const std::pair<WfsCode, int> stated[] = {
        {WfsCode::FileNotFound, 3001},      {WfsCode::Corruption, 3005},     {WfsCode::IOError, 3005},
        {WfsCode::ChecksumUnusable, 1005},  {WfsCode::AccessControl, 5002},  {WfsCode::UnresolvedPath, 4133},
        {WfsCode::FileAlreadyExists, 4111}, {WfsCode::NotImplemented, 4001},
    };
    for (const auto& [wfs, wdo] : stated) {
        SCOPED_TRACE(static_cast<int>(wfs));
        auto ctx = std::make_shared<WfsStoreHandleCtx>();
        ctx->setWfsStatus(std::make_shared<WfsStatus>(wfs, "m"));
        EXPECT_FALSE(ctx->isOk());
        EXPECT_EQ(ctx->getStatus()->code, wdo);
        EXPECT_EQ(static_cast<int>(ctx->getWfsStatus()->getCode()), static_cast<int>(wfs));
        EXPECT_EQ(ctx->getWfsStatus()->getMessage(), "m");
    }
}

TEST(WfsStoreHandleCtxTest, EveryCodeGoesThroughTheOneTranslation) {
    // Zero is left out because it is the OK code. The ASSERT forms end the test at the first bad
    // code instead of reporting thousands.
    for (int code = 1; code <= 0xFFFF; ++code) {
        const auto wfs = static_cast<WfsCode>(code);
        auto ctx = std::make_shared<WfsStoreHandleCtx>();
        // The status carries a line feed, but the expected text below is built from a plain "m",
        // so the comparison also proves that the line feed is dropped.
        ctx->setWfsStatus(std::make_shared<WfsStatus>(wfs, "m\n"));
        ASSERT_FALSE(ctx->isOk()) << code;
        ASSERT_EQ(ctx->getStatus()->code, WfsStatus::toWdoCode(wfs)) << code;
        ASSERT_TRUE(ctx->getStatus()->message) << code;
        ASSERT_EQ(*ctx->getStatus()->message,
                  "Caused by error " + std::to_string(code) + ": " + WfsStatus(wfs, "m").toString())
            << code;
    }
}

TEST(WfsStoreHandleCtxTest, MessageCarriesTheCodeWordsWithoutLineFeeds) {
    auto ctx = std::make_shared<WfsStoreHandleCtx>();
    // Goes through the general setter, which must translate a WfsStatus just as setWfsStatus does.
    // The line feed is removed, not replaced by a blank: "disk\nfull" ends as "diskfull".
    ctx->setStatus(std::make_shared<WfsStatus>(WfsCode::IOError, "disk\nfull"));
    EXPECT_EQ(ctx->getStatus()->code, 3005);
    EXPECT_EQ(*ctx->getStatus()->message, "Caused by error 30005: IO error: diskfull");

    ctx->setStatus(std::make_shared<WfsStatus>(WfsCode::FileNotFound, "no /a"));
    EXPECT_EQ(ctx->getStatus()->code, 3001);
    EXPECT_EQ(*ctx->getStatus()->message, "Caused by error 30001: no /a");
}

TEST(WfsStoreHandleCtxTest, TranslationNeverWritesTheStatusItWasGiven) {
    // The caller keeps this pointer, so the handle has to put the translated code and message into
    // another object: 30002 and "bad" must survive here.
    auto shared = std::make_shared<WfsStatus>(WfsCode::Corruption, "bad");
    auto ctx = std::make_shared<WfsStoreHandleCtx>();
    ctx->setWfsStatus(shared);
    EXPECT_EQ(shared->code, 30002);
    EXPECT_EQ(*shared->message, "bad");

    // An OK status gets no "Caused by error" text; its message stays null.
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

    // A null message pointer is stored as an empty string, so readers may dereference the message
    // after setError.
    ctx->setError(1001, std::shared_ptr<std::string>());
    EXPECT_EQ(*ctx->getStatus()->message, "");
}

TEST(WfsStoreHandleCtxTest, AFileSystemCodeAloneMakesTheHandleFail) {
    auto status = std::make_shared<WfsStatus>(WfsCode::Retriable, "later");
    // Only the store-layer code is zeroed; the Retriable code stays, so isOk() has to look at
    // both.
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
    // Null is accepted and means OK, replacing the 4120 set above.
    ctx->setStatus(nullptr);
    EXPECT_TRUE(ctx->isOk());
}

}  // namespace
