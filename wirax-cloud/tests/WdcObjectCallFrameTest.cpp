// The steps every object call takes before its exchange: the request options from the
// store context, option keys winning over fields, flags that are no booleans refused, and
// Kvy-only operations refused on S3-dialect stores without a request.
#include "wirax-cloud/ccapi/object/WdcObjectCallFrame.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "wirax-cloud/ccapi/common/WdcStoreContext.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/WdcObjectHttpOptions.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"
#include "wirax-store/core/WdoStoreConfig.h"

namespace {

std::shared_ptr<WdcStoreHandleCtx> frameCtx(const std::string& scheme) {
    auto config = std::make_shared<WdoStoreConfig>();
    config->setString("fs.wdo.endpoint", "127.0.0.1:9");
    config->setString("fs.wdo.accessKeyId", "AK");
    config->setString("fs.wdo.accessKeySecret", "SK");
    config->setString("fs.wdo.tmp.data.cleaner.enable", "false");
    // Two different values, so that the timeout in the prepared options tells which of the two
    // keys it came from.
    config->setString("fs.wdo.timeout.millisecond", "1111");
    config->setString("fs.wdo.io.timeout.millisecond", "2222");
    auto context = std::make_shared<WdcStoreContext>(config, std::make_shared<std::string>(scheme + "://frame-b/"));
    auto init = std::make_shared<WdcStoreHandleCtx>();
    context->init(init, nullptr);
    EXPECT_TRUE(init->isOk());
    return std::make_shared<WdcStoreHandleCtx>(std::weak_ptr<WdoStore>(), context);
}

TEST(WdcObjectCallFrameTest, RequestOptionsAndKeys) {
    auto ctx = frameCtx("kvy");
    auto copy = std::make_shared<WdoCopyObjectOptions>();
    copy->forbidOverwrite = true;
    copy->setString("WDO_COPY_OBJECT_OPTS_FORBID_OVERWRITE", "false");
    // The put key holds the opposite of the copy key: if prepare read it for a copy, the field
    // would stay true and the check below would fail.
    copy->setString("WDO_PUT_OBJECT_OPTS_FORBID_OVERWRITE", "true");
    copy->setString("x-kvy-storage-class", "IA");
    auto prepared = WdcObjectCallFrame::prepare(ctx, copy, false);
    ASSERT_TRUE(prepared);
    EXPECT_FALSE(copy->forbidOverwrite) << "the key wins over the field";
    EXPECT_EQ(prepared.options->getTimeout(), 1111);
    EXPECT_EQ(*(*prepared.options->getRequestHeaders())["x-kvy-storage-class"], "IA");

    // With true as the last argument the I/O timeout, 2222, is taken instead of the 1111 above.
    auto get = std::make_shared<WdoGetObjectOptions>();
    EXPECT_EQ(WdcObjectCallFrame::prepare(ctx, get, true).options->getTimeout(), 2222);
}

TEST(WdcObjectCallFrameTest, FlagThatIsNoBooleanStopsTheCall) {
    auto ctx = frameCtx("kvy");
    auto copy = std::make_shared<WdoCopyObjectOptions>();
    copy->forbidOverwrite = true;
    copy->setString("WDO_COPY_OBJECT_OPTS_FORBID_OVERWRITE", "yes");
    // The result tests false, the reason is left in the handle context as code 1008, and the field
    // keeps the true it had before.
    EXPECT_FALSE(WdcObjectCallFrame::prepare(ctx, copy, false));
    EXPECT_EQ(ctx->getStatus()->code, 1008);
    EXPECT_TRUE(copy->forbidOverwrite);
}

TEST(WdcObjectCallFrameTest, KvyOnlyOperationsRefusedOnS3Stores) {
    // "KVY" is among the refused schemes, so the comparison with "kvy" minds the case.
    for (const char* scheme : {"s3", "KVY", "cos"}) {
        auto ctx = frameCtx(scheme);
        auto append = std::make_shared<WdoAppendObjectOptions>();
        // prepare itself succeeds for these schemes; the refusal is a second step, which returns
        // true and puts 4001 into the context that prepared was made from.
        auto prepared = WdcObjectCallFrame::prepare(ctx, append, true);
        ASSERT_TRUE(prepared) << scheme;
        EXPECT_TRUE(WdcObjectCallFrame::refuseUnlessKvy(prepared, "AppendObject"));
        EXPECT_EQ(ctx->getStatus()->code, 4001);
        EXPECT_EQ(*ctx->getStatus()->message, "The path scheme should be kvy, only kvy support AppendObject.");
    }
    auto kvy = frameCtx("kvy");
    auto append = std::make_shared<WdoAppendObjectOptions>();
    EXPECT_FALSE(WdcObjectCallFrame::refuseUnlessKvy(WdcObjectCallFrame::prepare(kvy, append, true), "AppendObject"));
    EXPECT_TRUE(kvy->isOk());
}

TEST(WdcObjectCallFrameTest, ForeignHandleContextIsRefused) {
    // This handle context was made without a store context, so prepare has no source for the
    // options and marks the context failed.
    auto plain = std::make_shared<WdcStoreHandleCtx>();
    auto head = std::make_shared<WdoHeadObjectOptions>();
    EXPECT_FALSE(WdcObjectCallFrame::prepare(plain, head, false));
    EXPECT_FALSE(plain->isOk());
}

}  // namespace
