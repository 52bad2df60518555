#include "wirax-store/core/WdoHandleCtx.h"

#include <gtest/gtest.h>

namespace {

TEST(WdoStatusTest, PredicatesFollowTheStoreCodes) {
    struct Case {
        int code;
        bool ok, notSupported, notFound, exists;
    };
    const Case cases[] = {
        {0, true, false, false, false},    {4001, false, true, false, false},  {3001, false, false, true, false},
        {4111, false, false, false, true}, {3005, false, false, false, false}, {1008, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        WdoStatus status(c.code, "text");
        EXPECT_EQ(status.isOk(), c.ok);
        EXPECT_EQ(status.isNotSupported(), c.notSupported);
        EXPECT_EQ(status.isFileNotFound(), c.notFound);
        EXPECT_EQ(status.isFileAlreadyExists(), c.exists);
    }
}

// The named codes keep the values that travel in statuses and print in messages.
TEST(WdoStatusTest, NamedCodesKeepTheirWireValues) {
    const std::pair<int, int> codes[] = {
        {WdoCode::Ok, 0},
        {WdoCode::InternalError, 1000},
        {WdoCode::InvalidParameter, 1001},
        {WdoCode::BufferUnavailable, 1004},
        {WdoCode::ChecksumError, 1005},
        {WdoCode::OptionParseError, 1008},
        {WdoCode::MemoryNotEnough, 1009},
        {WdoCode::HttpFailure, 2000},
        {WdoCode::HttpConnectFailure, 2001},
        {WdoCode::HttpTimeout, 2002},
        {WdoCode::FileNotFound, 3001},
        {WdoCode::IOError, 3005},
        {WdoCode::HttpBodySizeMismatch, 3009},
        {WdoCode::GeneralError, 4000},
        {WdoCode::NotSupported, 4001},
        {WdoCode::ParentNotDirectory, 4110},
        {WdoCode::FileAlreadyExists, 4111},
        {WdoCode::InvalidPath, 4112},
        {WdoCode::WriteFailure, 4115},
        {WdoCode::ReadFailure, 4116},
        {WdoCode::ReadTimeout, 4117},
        {WdoCode::UploadTimeout, 4118},
        {WdoCode::OpenReaderFailure, 4119},
        {WdoCode::InvalidArgument, 4120},
        {WdoCode::RemoteFailure, 4121},
        {WdoCode::LeaseExpired, 4122},
        {WdoCode::RemoteFailure27, 4123},
        {WdoCode::RemoteFailure28, 4124},
        {WdoCode::SnapshotError, 4125},
        {WdoCode::EndOfFile, 4126},
        {WdoCode::RemoteFailure60, 4127},
        {WdoCode::RemoteFailure61, 4128},
        {WdoCode::AlreadyBeingCreated, 4129},
        {WdoCode::ServerStandby, 4130},
        {WdoCode::UnresolvedPath, 4133},
        {WdoCode::TooManySymlinks, 4134},
        {WdoCode::AccessDenied, 5002},
        {WdoCode::HttpStatusBase + 404, 6404},
        {WdoCode::CloudClientError, 23000},
        {WdoCode::TaskGroupReleased, 23001},
        {WdoCode::CredentialOptionsInvalid, 23003},
        {WdoCode::CredentialsUnavailable, 23005},
        {WdoCode::HttpOtherStatusBase + 418, 50418},
    };
    for (const auto& [named, wire] : codes) {
        EXPECT_EQ(named, wire);
    }
}

TEST(WdoStatusTest, TextIsTheMessageOrNull) {
    EXPECT_EQ(WdoStatus().toString(), "null");
    EXPECT_EQ(WdoStatus(4120, "").toString(), "");
    EXPECT_EQ(WdoStatus(4001, "current store not support rename batch yet.").toString(),
              "current store not support rename batch yet.");
}

TEST(WdoHandleCtxTest, NewContextIsOkWithNoMessage) {
    WdoHandleCtx ctx;
    EXPECT_TRUE(ctx.isOk());
    ASSERT_TRUE(ctx.getStatus());
    EXPECT_EQ(ctx.getStatus()->code, 0);
    EXPECT_EQ(ctx.getStatus()->toString(), "null");
    EXPECT_FALSE(ctx.getErrMsg());
}

TEST(WdoHandleCtxTest, SetErrorReplacesTheStatusObject) {
    WdoHandleCtx ctx;
    auto before = ctx.getStatus();
    ctx.setError(4001, "not supported");
    EXPECT_FALSE(ctx.isOk());
    EXPECT_TRUE(ctx.getStatus()->isNotSupported());
    EXPECT_EQ(ctx.getStatus()->toString(), "not supported");
    EXPECT_EQ(before->code, 0) << "a status handed out earlier keeps its outcome";

    ctx.setError(3001, std::make_shared<std::string>("second"));
    EXPECT_EQ(ctx.getStatus()->code, 3001);
    EXPECT_EQ(*ctx.getErrMsg(), "second");
}

TEST(WdoHandleCtxTest, EmptyAndNullMessages) {
    WdoHandleCtx ctx;
    ctx.setError(4120, "");
    ASSERT_TRUE(ctx.getErrMsg());
    EXPECT_EQ(ctx.getStatus()->toString(), "");
    ctx.setError(4120, static_cast<const char*>(nullptr));
    ASSERT_TRUE(ctx.getErrMsg());
    EXPECT_EQ(*ctx.getErrMsg(), "");
    ctx.setError(4120, std::shared_ptr<std::string>());
    EXPECT_FALSE(ctx.getErrMsg());
    EXPECT_FALSE(ctx.isOk());
}

TEST(WdoHandleCtxTest, ClearWorksOnTheHeldObjectInPlace) {
    WdoHandleCtx ctx;
    ctx.setError(4111, "exists");
    auto held = ctx.getStatus();
    ctx.clear();
    EXPECT_TRUE(ctx.isOk());
    EXPECT_EQ(held->code, 0);
    EXPECT_FALSE(held->message);
    EXPECT_EQ(held, ctx.getStatus());
}

TEST(WdoHandleCtxTest, AbsentStatusReadsAsOkAndToleratesEveryCall) {
    WdoHandleCtx ctx;
    ctx.setStatus(nullptr);
    EXPECT_TRUE(ctx.isOk());
    EXPECT_FALSE(ctx.getStatus());
    ctx.clear();
    ctx.setErrMsg(std::make_shared<std::string>("ignored"));
    EXPECT_FALSE(ctx.getErrMsg());
}

TEST(WdoHandleCtxTest, SetErrMsgKeepsTheCode) {
    WdoHandleCtx ctx;
    ctx.setError(5002, "denied");
    ctx.setErrMsg(std::make_shared<std::string>("denied for /a"));
    EXPECT_EQ(ctx.getStatus()->code, 5002);
    EXPECT_EQ(ctx.getStatus()->toString(), "denied for /a");
}

}  // namespace
