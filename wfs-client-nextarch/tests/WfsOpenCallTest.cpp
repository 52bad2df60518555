// The open call of the file-system store against the namespace service emulator (for the
// URI and link resolution) with test streams behind it: which side a flag value opens,
// the stream's uuid, the writer's settings, failures of the stream, the retry after a path
// through a symbolic link, and the open run in the background.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "wfs-client-nextarch/ccapi/common/WfsIOContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/ccapi/io/WfsOpenCall.h"
#include "wfs-client-nextarch/core/WfsBuiltinKinds.h"
#include "wfs-client-nextarch/tests/MetricsRecorder.h"
#include "wfs-client-nextarch/tests/TestFileStreams.h"
#include "wfs-client-nextarch/tests/WfsNamespaceStoreSuite.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/tests/LogCapture.h"
#include "wirax-store/core/WdoIOOperation.h"
#include "wirax-store/core/WdoLoginUser.h"
#include "wirax-store/core/WdoStoreRepository.h"
#include "wirax-store/core/WdoStoreService.h"

namespace wfs_open_call_test {

using namespace wfs_test_streams;
using Ctx = std::shared_ptr<WdoStoreHandleCtx>;
using wirax::testing::text;

int codeOf(const Ctx& ctx) { return ctx->getStatus()->code; }
// A status may carry no message; that becomes an empty string, so the result can be compared or
// streamed into an assertion without a null check.
std::string messageOf(const Ctx& ctx) {
    auto m = ctx->getStatus()->message;
    return m ? *m : "";
}

class WfsOpenCallTest : public wirax::testing::WfsNamespaceStoreSuite {
protected:
    void SetUp() override {
        WfsNamespaceStoreSuite::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the code below would go on to start a store on a half-built suite.
        if (HasFatalFailure()) {
            return;
        }
        store_ = startStore();
        ASSERT_TRUE(store_);
        io_ = store_->getIOOperation();
        ASSERT_TRUE(io_);
    }

    // Status is read from the context after an operation, so the tests take a new one where an
    // earlier result must not show through.
    Ctx newCtx() { return store_->createStoreHandleCtx(nullptr); }

    // Builds a call that records its stream opens in a journal instead of using the client's own
    // streams. The call keeps the same options object, so a test can still set string options
    // through call->options until it calls perform.
    std::shared_ptr<TestOpenCall> openCall(const std::string& path, int32_t flags) {
        auto options = io_->openOptions(newCtx());
        options->path = text(path);
        options->flags = flags;
        return std::make_shared<TestOpenCall>(options);
    }
    // Gives null both when the call has no result and when the result is of another type, so one
    // check on the returned pointer covers both.
    std::shared_ptr<WfsIOContext> opened(const std::shared_ptr<WdoOpenCall>& call) {
        return std::dynamic_pointer_cast<WfsIOContext>(call->result);
    }

    std::shared_ptr<WfsStoreSystem> store_;
    std::shared_ptr<WdoIOOperation> io_;
};

TEST_F(WfsOpenCallTest, TheFlagsChooseTheSideOrAreRefused) {
    enum Side { Reader, Writer, Refused };
    struct Case {
        int32_t flags;
        // The bounds and mixtures matter here. 0x3FFFE is the last value that opens a reader, and
        // 0x3FFFF is already refused. 0x10001 holds the bit that opens a writer on its own, yet
        // opens a reader, so the read side is chosen first.
        Side side;
    } cases[] = {{0x10000, Reader},  {0x20000, Reader},  {0x10001, Reader}, {0x3FFFE, Reader}, {1, Writer},
                 {4, Writer},        {0x8000, Writer},   {0x8003, Writer},  {0, Refused},      {-1, Refused},
                 {0x3FFFF, Refused}, {0x40000, Refused}, {0x8, Refused},    {0x4000, Refused}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        auto call = openCall("/f", c.flags);
        auto ctx = newCtx();
        store_->perform(ctx, call);
        auto io = opened(call);
        if (c.side == Refused) {
            // Also a value in range with neither a read nor a write bit: it would open a
            // stream on which every read and write fails.
            EXPECT_EQ(codeOf(ctx), 4001);
            EXPECT_EQ(messageOf(ctx), "open flags not supported");
            EXPECT_FALSE(call->result);
            // An empty journal shows that the flags are refused before any stream is touched.
            EXPECT_EQ(call->journal->entries().size(), 0u);
            continue;
        }
        ASSERT_TRUE(ctx->isOk()) << messageOf(ctx);
        ASSERT_TRUE(io);
        EXPECT_EQ(static_cast<bool>(io->reader), c.side == Reader);
        EXPECT_EQ(static_cast<bool>(io->writer), c.side == Writer);
        EXPECT_FALSE(io->queueStarted);
        // The journal entry goes on after the path with further fields, so count is given only its
        // beginning. With the size check below, this proves one open in total, on the expected
        // side.
        EXPECT_EQ(call->journal->count(c.side == Reader ? "in:open /f" : "out:open /f"), 1);
        EXPECT_EQ(call->journal->entries().size(), 1u);
    }
}

TEST_F(WfsOpenCallTest, TheStreamsUuid) {
    auto given = openCall("/f", 0x10000);
    // A uuid given in the options must reach both the context and the stream; the exact journal
    // entry below checks the second.
    given->options->setString("WDO_OPEN_OPTS_READ_WRITE_UUID", "stream-7");
    auto ctx = newCtx();
    store_->perform(ctx, given);
    ASSERT_TRUE(opened(given));
    EXPECT_EQ(*opened(given)->uuid, "stream-7");
    EXPECT_EQ(given->journal->entries(), std::vector<std::string>{"in:open /f verify=0 uuid=stream-7"});

    std::vector<std::string> fresh;
    // With no uuid in the options each open makes its own. 36 is the length of a UUID in text
    // form, 32 hex digits and 4 hyphens, and two opens must not share one.
    for (int i = 0; i < 2; ++i) {
        auto call = openCall("/f", 1);
        store_->perform(newCtx(), call);
        ASSERT_TRUE(opened(call));
        fresh.push_back(*opened(call)->uuid);
        EXPECT_EQ(fresh.back().size(), 36u);
    }
    EXPECT_NE(fresh[0], fresh[1]);
}

TEST_F(WfsOpenCallTest, WhatTheWriterIsOpenedWith) {
    auto defaults = openCall("/w", 1);
    defaults->options->blockSize = 4096;  // the record's field is not what sets the block size
    // A fixed uuid makes the whole journal entry predictable, so it can be compared exactly. In
    // that entry permission=493 is octal 0755 (448 + 40 + 5), and the default block size 134217728
    // is 128 MiB.
    defaults->options->setString("WDO_OPEN_OPTS_READ_WRITE_UUID", "u");
    store_->perform(newCtx(), defaults);
    EXPECT_EQ(defaults->journal->entries(),
              std::vector<std::string>{
                  "out:open /w flag=1 permission=493 createParent=0 replication=1 blockSize=134217728 uuid=u"});

    auto keyed = openCall("/w", 4);
    // The field and the string key disagree on purpose: the entry shows createParent=1, so the key
    // wins over the field.
    keyed->options->createParent = false;
    keyed->options->setString("WDO_OPEN_OPTS_READ_WRITE_UUID", "u");
    keyed->options->setString("WDO_CREATE_OPTS_IS_CREATE_PARENT", "true");
    keyed->options->setString("WDO_CREATE_OPTS_REPLICATION", "3");
    keyed->options->setString("WDO_CREATE_OPTS_BLOCKSIZE", "1048576");
    // An option the open does not know is logged by its key alone. Its value may be a secret and
    // must stay out of the log, even at the highest verbosity used here.
    keyed->options->setString("x.secret.token", "s3cr3t-value");
    LogCapture log;
    wcomlog::setVerbosity(99);
    store_->perform(newCtx(), keyed);
    // The verbosity does not belong to the capture object, so it is put back by hand before the
    // checks; otherwise the tests that follow would run with it raised.
    wcomlog::setVerbosity(0);
    EXPECT_EQ(keyed->journal->entries(),
              std::vector<std::string>{
                  "out:open /w flag=4 permission=493 createParent=1 replication=3 blockSize=1048576 uuid=u"});
    EXPECT_TRUE(log.contains("unknown options x.secret.token"));
    EXPECT_FALSE(log.contains("s3cr3t-value"));
    EXPECT_TRUE(log.contains("Successfully openWriter path /w"));
}

TEST_F(WfsOpenCallTest, AFailedStreamOpenLeavesNoContext) {
    struct Case {
        int32_t flags;
        const char* message;
    } cases[] = {{0x10000, "open reader failed, internal error:Caused by error 30001: gone"},
                 {1, "open writer failed, internal error:Caused by error 30001: gone"}};
    for (const auto& c : cases) {
        auto call = openCall("/gone", c.flags);
        // The prefix and the status must be set before perform, since the stream open that fails
        // with them happens inside it.
        call->failPrefix = "/gone";
        call->failure = std::make_shared<WfsStatus>(WfsCode::FileNotFound, "gone");
        auto ctx = newCtx();
        store_->perform(ctx, call);
        // The caller sees the store's code 3001, while the stream's own code 30001 survives only
        // inside the message text.
        EXPECT_EQ(codeOf(ctx), 3001);
        EXPECT_EQ(messageOf(ctx), c.message);
        EXPECT_FALSE(call->result);
    }
}

// Without a stream kind behind them the client's own streams still check what they are
// given: an output flag outside the accepted values; an input stream asks the service for
// the file and reports that it is not there (the service's text ends in its request id).
TEST_F(WfsOpenCallTest, TheClientsStreamsCheckTheirArguments) {
    // Flags 6 and 0x8008 (32776 in decimal) get past the call's own choice of side, which would
    // answer 4001, and are turned down by the output stream, hence 4120 and the nested 30004.
    struct Case {
        int32_t flags;
        int code;
        const char* message;
        bool serviceTextFollows;  // the message is only the start of what is reported
    } cases[] = {
        {6, 4120, "open writer failed, internal error:Caused by error 30004: Invalid argument: Invalid flag.6", false},
        {0x8008, 4120, "open writer failed, internal error:Caused by error 30004: Invalid argument: Invalid flag.32776",
         false},
        {0x10000, 3001, "open reader failed, internal error:Caused by error 30001: File does not exist: /f ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        auto ctx = newCtx();
        auto options = io_->openOptions(ctx);
        options->path = text("/f");
        options->flags = c.flags;
        auto call = io_->openCall(ctx, options);
        // The call comes from the store's own factory here, not from openCall(), so its type is
        // checked before the streams behind it are judged.
        ASSERT_TRUE(std::dynamic_pointer_cast<WfsOpenCall>(call));
        store_->perform(ctx, call);
        EXPECT_EQ(codeOf(ctx), c.code);
        if (c.serviceTextFollows) {
            EXPECT_TRUE(messageOf(ctx).starts_with(c.message)) << messageOf(ctx);
        } else {
            EXPECT_EQ(messageOf(ctx), c.message);
        }
        EXPECT_FALSE(call->result);
    }
}

TEST_F(WfsOpenCallTest, APathThroughALinkIsOpenedOnceMoreAfterResolution) {
    // /alias is a link to /real, so /alias/f resolves to /real/f. /real/new is not created: a path
    // to be written must resolve through the link even though its last part does not exist yet.
    ASSERT_EQ(emulator()
                  .request("POST", "/__control/inodes",
                           R"([{"path": "/real", "isDir": true}, {"path": "/real/f", "length": 4},
                               {"path": "/alias", "symlink": "/real"}])")
                  .status,
              200);
    // One status serves all cases. Its text names /alias/f even for the case that opens /alias/new
    // and must retry as /real/new, so the retried path cannot be taken from this message.
    auto unresolved = std::make_shared<WfsStatus>(WfsCode::UnresolvedPath, "/alias/f");
    struct Case {
        const char* path;
        int32_t flags;
        // Decides how many attempts fail: "/alias" matches the first path but not the resolved
        // /real one, while "/" matches both, so the retry fails too and 4133 is reported.
        const char* failPrefix;
        int code;
        std::vector<std::string> opens;
    } cases[] = {
        {"/alias/f", 0x10000, "/alias", 0, {"in:open /alias/f", "in:open /real/f"}},
        {"/alias/new", 1, "/alias", 0, {"out:open /alias/new", "out:open /real/new"}},
        // A second unresolved answer stays with the caller: no third attempt.
        {"/alias/f", 0x10000, "/", 4133, {"in:open /alias/f", "in:open /real/f"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto call = openCall(c.path, c.flags);
        call->failPrefix = c.failPrefix;
        call->failure = unresolved;
        auto ctx = newCtx();
        store_->perform(ctx, call);
        EXPECT_EQ(codeOf(ctx), c.code) << messageOf(ctx);
        EXPECT_EQ(static_cast<bool>(call->result), c.code == 0);
        std::vector<std::string> opens;
        for (auto& entry : call->journal->entries()) {
            // Keeps the entry up to its second space, as in "in:open /alias/f". The rest holds a
            // uuid that is made anew for each run and could not be compared.
            opens.push_back(entry.substr(0, entry.find(' ', entry.find(' ') + 1)));
        }
        EXPECT_EQ(opens, c.opens);
    }
}

// In the background the started call itself carries the run: its result, its event (so a
// bounded wait works) and the callback's second argument are the same object.
TEST_F(WfsOpenCallTest, AnOpenInTheBackground) {
    auto call = openCall("/f", 0x10000);
    std::shared_ptr<WdoCoreTask> seen;
    // Having a callback is what sends the open to the background, so it is set before perform. It
    // writes to a local by reference, so the test must not leave before the run has ended.
    call->callback = [&seen](Ctx, std::shared_ptr<WdoCoreTask> task) { seen = task; };
    auto ctx = newCtx();
    store_->perform(ctx, call);
    // The wait reports on a context of its own, which keeps a failed or timed-out wait apart from
    // the status of the open in ctx.
    auto waitCtx = newCtx();
    call->timeWait(waitCtx, 10000);
    ASSERT_TRUE(waitCtx->isOk());
    EXPECT_NE(call->taskId, 0u);
    // Only read after the wait, because until then the background run may still be writing to ctx,
    // the result and seen.
    EXPECT_TRUE(ctx->isOk());
    ASSERT_TRUE(opened(call));
    EXPECT_TRUE(opened(call)->reader);
    EXPECT_EQ(seen.get(), static_cast<WdoCoreTask*>(call.get()));
    // Waiting again on a finished call must succeed as well.
    call->wait(waitCtx);
    EXPECT_TRUE(waitCtx->isOk());
    // It has run: a cancel reports it.
    auto cancelCtx = newCtx();
    call->cancel(cancelCtx);
    EXPECT_EQ(codeOf(cancelCtx), 1000);
}

TEST_F(WfsOpenCallTest, OpenCountersMoveOnlyWithMetricsOn) {
    // The level doubles as the factor in the expected counts: at 0 both counters stay at 0, at 1
    // there is one read open and two write opens, from flags 1 and 2.
    for (int level : {0, 1}) {
        SCOPED_TRACE(level);
        // A new recorder for each level keeps the counts of one pass out of the next.
        auto metrics = std::make_shared<wirax::testing::MetricsRecorder>(level);
        wirax::testing::MetricsScope scope(metrics);
        store_->perform(newCtx(), openCall("/f", 0x10000));
        store_->perform(newCtx(), openCall("/f", 1));
        store_->perform(newCtx(), openCall("/f", 2));
        EXPECT_EQ(metrics->counter(wdoMetricName(WfsOpenCall::kReadOpenCounter)), level);
        EXPECT_EQ(metrics->counter(wdoMetricName(WfsOpenCall::kWriteOpenCounter)), 2 * level);
    }
}

}  // namespace wfs_open_call_test
