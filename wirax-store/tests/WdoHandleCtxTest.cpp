#include "wirax-store/core/WdoHandleCtx.h"

#include <gtest/gtest.h>

namespace {

TEST(WdoStatusTest, PredicatesFollowTheStoreCodes) {
    struct Case {
        int code;
        bool ok, notSupported, notFound, exists;
    };
    const Case cases[] = {
        {0, true, false, false, false},     {4001, false, true, false, false}, {3001, false, false, true, false},
        {4111, false, false, false, true},  {3005, false, false, false, false}, {1008, false, false, false, false},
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
