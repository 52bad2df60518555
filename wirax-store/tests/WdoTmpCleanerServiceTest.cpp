#include "wirax-store/core/WdoTmpCleanerService.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include "wirax-base/core/WcomTmpfileCleaner.h"
#include "wirax-store/core/WdoHandleCtx.h"

namespace {

using AfterStop = WdoTmpCleanerService::AfterStop;

const auto kPrefix = std::make_shared<std::string>("tmp-");

// The file-system stores drop the cleaner at a stop, so that a later store starts a new one;
// the object stores keep it, since they still hand it their directories.
TEST(WdoTmpCleanerServiceTest, OneCleanerServesEveryStartUntilAStopDropsIt) {
    // Each lives until exit, as the stores' own do: its stop stays entered with the
    // background services.
    static WdoTmpCleanerService dropping(AfterStop::kDrop);
    static WdoTmpCleanerService keeping(AfterStop::kKeep);
    for (const AfterStop afterStop : {AfterStop::kDrop, AfterStop::kKeep}) {
        SCOPED_TRACE(afterStop == AfterStop::kDrop ? "drop" : "keep");
        auto& service = afterStop == AfterStop::kDrop ? dropping : keeping;
        WdoHandleCtx ctx;
        EXPECT_EQ(service.start(false, 2, kPrefix, ctx), nullptr) << "the setting turns it off";
        EXPECT_EQ(service.cleaner(), nullptr);
        const auto first = service.start(true, 2, kPrefix, ctx);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(service.start(true, 72, kPrefix, ctx).get(), first.get()) << "a later store gets the running one";
        EXPECT_EQ(first->getMinAgeHours(), 2);
        EXPECT_EQ(service.start(false, 2, kPrefix, ctx), nullptr) << "a store that turns it off gets none";

        service.stop();
        EXPECT_EQ(service.cleaner() == first, afterStop == AfterStop::kKeep);
        const auto after = service.start(true, 5, kPrefix, ctx);
        ASSERT_NE(after, nullptr);
        if (afterStop == AfterStop::kDrop) {
            EXPECT_NE(after.get(), first.get());
            EXPECT_EQ(after->getMinAgeHours(), 5);
        } else {
            EXPECT_EQ(after.get(), first.get()) << "a kept cleaner is never made again";
        }
        EXPECT_TRUE(ctx.isOk());
        service.stop();
    }
}

// The object stores' setting is 64 bits wide, the cleaner's 32: a setting past them is held
// to the largest age rather than cut to another number.
TEST(WdoTmpCleanerServiceTest, TheMinimumAgeIsHeldToTheCleanersRange) {
    const struct {
        int64_t given;
        int32_t kept;
    } cases[] = {
        {-5, 1}, {0, 1}, {7, 7}, {INT32_MAX, INT32_MAX}, {int64_t{INT32_MAX} + 1, INT32_MAX}, {INT64_MAX, INT32_MAX},
    };
    // A stop drops the cleaner, so each case's start makes a new one.
    static WdoTmpCleanerService service(AfterStop::kDrop);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        WdoHandleCtx ctx;
        const auto cleaner = service.start(true, c.given, kPrefix, ctx);
        ASSERT_NE(cleaner, nullptr);
        EXPECT_EQ(cleaner->getMinAgeHours(), c.kept);
        service.stop();
    }
}

}  // namespace
