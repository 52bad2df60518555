// The stream IO calls of the file-system store over test streams: what each call hands to
// the reader or writer and keeps as its result, the order of the calls queued on a stream,
// cancelling a queued call, and the close that drains and ends the stream's queue.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "wfs-client-nextarch/ccapi/common/WfsIOContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/io/WfsCloseCall.h"
#include "wfs-client-nextarch/ccapi/io/WfsFlushCall.h"
#include "wfs-client-nextarch/ccapi/io/WfsGetFileLengthCall.h"
#include "wfs-client-nextarch/ccapi/io/WfsIOOperation.h"
#include "wfs-client-nextarch/ccapi/io/WfsPreadCall.h"
#include "wfs-client-nextarch/ccapi/io/WfsPreadvCall.h"
#include "wfs-client-nextarch/ccapi/io/WfsReadCall.h"
#include "wfs-client-nextarch/ccapi/io/WfsSeekCall.h"
#include "wfs-client-nextarch/ccapi/io/WfsTellCall.h"
#include "wfs-client-nextarch/ccapi/io/WfsWriteCall.h"
#include "wfs-client-nextarch/core/io/WfsReader.h"
#include "wfs-client-nextarch/core/io/WfsWriter.h"
#include "wfs-client-nextarch/tests/MetricsRecorder.h"
#include "wfs-client-nextarch/tests/TestFileStreams.h"

namespace wfs_stream_calls_test {

using namespace wfs_test_streams;
using Ctx = std::shared_ptr<WdoStoreHandleCtx>;

// The tests read 0 as success; each failure they provoke has its own non-zero code, such as 4120
// for a call on the wrong kind of stream.
int codeOf(const Ctx& ctx) { return ctx->getStatus()->code; }
// A status may carry no message at all. Null becomes the empty string here, so a successful call
// can be compared with "" like any other message.
std::string messageOf(const Ctx& ctx) {
    auto m = ctx->getStatus()->message;
    return m ? *m : "";
}

// A stream's IO context with test streams behind it, and requests on it.
struct Stream {
    // Both test streams write to this one journal, so its entries show the order of events across
    // the reader and the writer, not just within one side.
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    // These are the same stream objects that the reader and writer wrap. Holding them here lets a
    // test set a gate or a close failure and look at the content; the side that was not opened
    // stays null.
    std::shared_ptr<TestInputStream> in;
    std::shared_ptr<TestOutputStream> out;
    std::shared_ptr<WfsIOContext> io = std::make_shared<WfsIOContext>();

    // Only the reader is set. The null writer is what makes this a stream opened for reading, and
    // the uuid is what a close later reports as the dropped series "uuid=u-read".
    static Stream reading(const std::string& data) {
        Stream s;
        s.in = std::make_shared<TestInputStream>(data, s.journal);
        s.io->reader = std::make_shared<WfsReader>(s.in);
        s.io->uuid = std::make_shared<std::string>("u-read");
        return s;
    }
    static Stream writing() {
        Stream s;
        s.out = std::make_shared<TestOutputStream>(s.journal);
        s.io->writer = std::make_shared<WfsWriter>(s.out);
        s.io->uuid = std::make_shared<std::string>("u-write");
        return s;
    }
    // Each call gives a new handle with its own status over the same IO context. An expected
    // failure can thus be kept off the handle used by other calls, while position, queue and
    // streams stay shared. The store pointer is empty, so nothing run through this handle can
    // reach a store.
    Ctx ctx() const { return std::make_shared<WfsStoreHandleCtx>(std::weak_ptr<WfsStoreSystem>(), nullptr, io); }
};

// One table serves all the tests; it is built on first use.
WfsIOOperation& table() {
    static WfsIOOperation operations;
    return operations;
}

// The options take a bare pointer into the string, so the string has to live until a queued write
// has run, which may be long after this function returns.
std::shared_ptr<WdoWriteCall> writeCall(const std::string& data) {
    auto options = table().writeOptions(nullptr);
    auto owned = std::make_shared<std::string>(data);
    options->buffer = owned->data();
    options->length = static_cast<int64_t>(owned->size());
    // The vector holds pointers to the strings rather than the strings themselves. When it grows,
    // only the pointers move, and the addresses already given to earlier calls stay valid.
    static std::vector<std::shared_ptr<std::string>> keep;  // the caller's buffers outlive the calls
    static std::mutex keepMutex;
    std::lock_guard<std::mutex> guard(keepMutex);
    keep.push_back(owned);
    return table().writeCall(nullptr, options);
}
// The buffer is borrowed from the test. For a queued read it must stay alive until the call has
// been waited for.
std::shared_ptr<WdoReadCall> readCall(char* buffer, int64_t length, bool fully) {
    auto options = table().readOptions(nullptr);
    options->buffer = buffer;
    options->length = length;
    options->readFully = fully;
    return table().readCall(nullptr, options);
}
std::shared_ptr<WdoSeekCall> seekCall(int64_t position) {
    auto options = table().seekOptions(nullptr);
    options->offset = position;
    return table().seekCall(nullptr, options);
}
// A close needs no arguments of its own: the stream it ends comes from the handle given to execute
// or asyncExecute.
std::shared_ptr<WdoCloseCall> closeCall() { return table().closeCall(nullptr, table().closeOptions(nullptr)); }

TEST(WfsStreamCallsTest, TheTableMakesTheFileSystemCalls) {
    // The table returns base types, and the cast gives null for any other class, so a non-null
    // pointer proves the concrete type. The null buffer does no harm because the call is made but
    // not executed.
    EXPECT_TRUE(std::dynamic_pointer_cast<WfsReadCall>(readCall(nullptr, 0, false)));
    EXPECT_TRUE(std::dynamic_pointer_cast<WfsWriteCall>(writeCall("x")));
    EXPECT_TRUE(std::dynamic_pointer_cast<WfsCloseCall>(closeCall()));
    EXPECT_TRUE(std::dynamic_pointer_cast<WfsPreadCall>(table().preadCall(nullptr, table().preadOptions(nullptr))));
    EXPECT_TRUE(std::dynamic_pointer_cast<WfsPreadvCall>(table().preadvCall(nullptr, table().preadvOptions(nullptr))));
    EXPECT_TRUE(std::dynamic_pointer_cast<WfsFlushCall>(table().flushCall(nullptr, table().flushOptions(nullptr))));
    EXPECT_TRUE(std::dynamic_pointer_cast<WfsTellCall>(table().tellCall(nullptr, table().tellOptions(nullptr))));
    EXPECT_TRUE(std::dynamic_pointer_cast<WfsSeekCall>(seekCall(0)));
    EXPECT_TRUE(std::dynamic_pointer_cast<WfsGetFileLengthCall>(
        table().getFileLengthCall(nullptr, table().getFileLengthOptions(nullptr))));
    // Copy is the one operation here that needs a real handle: it returns null instead of a call,
    // and the reason can only be found on the handle.
    auto ctx = Stream::writing().ctx();
    EXPECT_FALSE(table().copyCall(ctx, table().copyOptions(ctx)));
    EXPECT_EQ(messageOf(ctx), "wfs store not support copy yet.");
}

TEST(WfsStreamCallsTest, ReadsOnTheCallersThread) {
    // Ten bytes, used up in order: the plain read takes 0 to 3, the full read 4 to 6, which leaves
    // "789" for the reads near the end.
    auto s = Stream::reading("0123456789");
    char buffer[16] = {};
    auto ctx = s.ctx();

    auto plain = readCall(buffer, 4, false);
    plain->execute(ctx);
    EXPECT_EQ(plain->result, 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");

    auto fully = readCall(buffer, 3, true);
    fully->execute(ctx);
    EXPECT_EQ(fully->result, 3);
    EXPECT_EQ(std::string(buffer, 3), "456");

    // Past the end: read-fully leaves its result and reports the stream's error; a plain
    // read gives what the reader said.
    auto tooLong = readCall(buffer, 8, true);
    // The expected failure gets its own handle, because ctx is used for the later reads and must
    // still be ok at the end of them.
    auto failing = s.ctx();
    tooLong->execute(failing);
    EXPECT_EQ(tooLong->result, 0);
    EXPECT_FALSE(failing->isOk());
    EXPECT_NE(messageOf(failing).find("Reach the end of file"), std::string::npos);
    auto rest = readCall(buffer, 8, false);
    rest->execute(ctx);
    // The failed full read asked for 8 bytes at position 7 and did not consume the remaining
    // three, so this plain read still gets them.
    EXPECT_EQ(rest->result, 3);
    auto atEnd = readCall(buffer, 8, false);
    atEnd->execute(ctx);
    // The end of the data is a result of -1, not 0, and not an error: the handle stays ok.
    EXPECT_EQ(atEnd->result, -1);
    EXPECT_TRUE(ctx->isOk());

    auto pread = table().preadCall(nullptr, table().preadOptions(nullptr));
    pread->options->buffer = buffer;
    // The stream now stands at its end, yet the read succeeds, since a positional read goes by its
    // own offset and not by the stream's position.
    pread->options->offset = 2;
    pread->options->length = 5;
    pread->execute(ctx);
    EXPECT_EQ(pread->result, 5);
    EXPECT_EQ(std::string(buffer, 5), "23456");

    char a[3] = {}, b[4] = {};
    auto preadv = table().preadvCall(nullptr, table().preadvOptions(nullptr));
    // The second range asks for bytes 8 to 11 of a 10-byte stream, so it can only be filled in
    // part.
    for (auto [offset, length, into] : {std::tuple<int64_t, int64_t, char*>{0, 3, a}, {8, 4, b}}) {
        auto range = std::make_shared<WdoPreadRange>();
        range->offset = offset;
        range->length = length;
        range->buffer = into;
        preadv->options->ranges.push_back(range);
    }
    preadv->execute(ctx);
    EXPECT_EQ(preadv->result, 5);  // 3 + the 2 bytes left after offset 8
    EXPECT_EQ(std::string(a, 3), "012");
    // The result is one total over the ranges and does not say which of them came up short; only
    // the first two bytes of b are known to be filled.
    EXPECT_EQ(std::string(b, 2), "89");

    auto length = table().getFileLengthCall(nullptr, table().getFileLengthOptions(nullptr));
    length->execute(ctx);
    EXPECT_EQ(length->result, 10);
    // Neither the positional reads nor the length asked the stream for its current position.
    EXPECT_EQ(s.journal->count("in:tell"), 0);
}

// Each call on a context that lacks the side it needs, or that has neither side: reads and
// writes fail (no data silently dropped or invented); tell, file length, seek and close
// report what there is to report without a stream.
TEST(WfsStreamCallsTest, CallsOnAStreamOpenedTheOtherWay) {
    // One row of the table. The call is made inside the loop rather than with the row, and since
    // the base call has no common result, each row also brings the function that fetches it.
    struct Case {
        const char* name;
        Stream stream;
        std::function<std::shared_ptr<WdoOperationCall>()> make;
        std::function<int64_t(WdoOperationCall&)> result;
        int code;
        const char* message;
        int64_t expected;
    };
    char buffer[8] = {};
    // These casts are unchecked. A row must pair its make function with the accessor of the same
    // call type, or the result is read from the wrong class.
    auto asWrite = [](WdoOperationCall& c) { return static_cast<WdoWriteCall&>(c).result; };
    auto asRead = [](WdoOperationCall& c) { return static_cast<WdoReadCall&>(c).result; };
    // The explicit return type turns a yes-or-no result into 0 or 1, so it fits the same column as
    // the byte counts and positions.
    auto asFlush = [](WdoOperationCall& c) -> int64_t { return static_cast<WdoFlushCall&>(c).result; };
    auto asTell = [](WdoOperationCall& c) { return static_cast<WdoTellCall&>(c).result; };
    auto asLength = [](WdoOperationCall& c) { return static_cast<WdoGetFileLengthCall&>(c).result; };
    auto asSeek = [](WdoOperationCall& c) { return static_cast<WdoSeekCall&>(c).result; };
    auto asClose = [](WdoOperationCall& c) -> int64_t { return static_cast<WdoCloseCall&>(c).result; };
    auto asPread = [](WdoOperationCall& c) { return static_cast<WdoPreadCall&>(c).result; };
    const char* noWrite = "stream not opened for writing";
    const char* noRead = "stream not opened for reading";
    // The refused rows expect code 4120 and an untouched result of 0. The others expect code 0 and
    // an answer that needs no stream: -1 for an unknown position or length, the requested 42 for
    // the seek, and 1 (true) for the close.
    Case cases[] = {
        {"write on a read stream", Stream::reading("abc"), [] { return writeCall("lost"); }, asWrite, 4120, noWrite, 0},
        {"flush on a read stream", Stream::reading("abc"),
         [] { return table().flushCall(nullptr, table().flushOptions(nullptr)); }, asFlush, 4120, noWrite, 0},
        {"read on a write stream", Stream::writing(), [&] { return readCall(buffer, 2, false); }, asRead, 4120, noRead,
         0},
        {"read fully on a write stream", Stream::writing(), [&] { return readCall(buffer, 2, true); }, asRead, 4120,
         noRead, 0},
        {"pread on a write stream", Stream::writing(),
         [] { return table().preadCall(nullptr, table().preadOptions(nullptr)); }, asPread, 4120, noRead, 0},
        {"file length on a write stream", Stream::writing(),
         [] { return table().getFileLengthCall(nullptr, table().getFileLengthOptions(nullptr)); }, asLength, 0, "", -1},
        {"write with neither side", Stream{}, [] { return writeCall("lost"); }, asWrite, 4120, noWrite, 0},
        {"tell with neither side", Stream{}, [] { return table().tellCall(nullptr, table().tellOptions(nullptr)); },
         asTell, 0, "", -1},
        {"seek with neither side", Stream{}, [] { return seekCall(42); }, asSeek, 0, "", 42},
        {"close with neither side", Stream{}, [] { return closeCall(); }, asClose, 0, "", 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto call = c.make();
        auto ctx = c.stream.ctx();
        call->execute(ctx);
        EXPECT_EQ(codeOf(ctx), c.code);
        EXPECT_EQ(messageOf(ctx), c.message);
        EXPECT_EQ(c.result(*call), c.expected);
        // An empty journal shows that the call did not fall back on the side that is open: the
        // write on a read stream, for example, never touched the input stream.
        EXPECT_EQ(c.stream.journal->entries().size(), 0u);
    }
}

TEST(WfsStreamCallsTest, SeekMovesTheWriterFirstAndTellAsksTheWriterFirst) {
    auto s = Stream::reading("0123456789");
    // This stream gets both sides on the same journal, so that the order between writer and reader
    // can be checked.
    s.out = std::make_shared<TestOutputStream>(s.journal);
    s.io->writer = std::make_shared<WfsWriter>(s.out);
    auto ctx = s.ctx();
    auto seek = seekCall(4);
    seek->execute(ctx);
    EXPECT_EQ(seek->result, 4);
    auto tell = table().tellCall(nullptr, table().tellOptions(nullptr));
    tell->execute(ctx);
    EXPECT_EQ(tell->result, 0);  // the writer's position: nothing written
    EXPECT_EQ(s.journal->entries(), (std::vector<std::string>{"out:seek 4", "in:seek 4", "out:tell"}));

    // A writer that refuses the position stops the seek before the reader moves.
    auto refused = seekCall(-1);
    auto failing = s.ctx();
    refused->execute(failing);
    EXPECT_EQ(refused->result, -1);
    EXPECT_EQ(codeOf(failing), 4120);
    // The one entry is from the seek to 4 above; the refused seek added none.
    EXPECT_EQ(s.journal->count("in:seek"), 1);

    // A reader that fails the seek gives -1 as well.
    auto reader = Stream::reading("abc");
    // Position 10 lies beyond the three bytes of "abc". This stream has no writer, so the refusal
    // can only come from the reader.
    auto past = seekCall(10);
    auto pastCtx = reader.ctx();
    past->execute(pastCtx);
    EXPECT_EQ(past->result, -1);
    EXPECT_FALSE(pastCtx->isOk());
}

TEST(WfsStreamCallsTest, WithoutAnIOContextEveryCallFailsInsteadOfCrashing) {
    auto bare = std::make_shared<WfsStoreHandleCtx>(std::weak_ptr<WfsStoreSystem>(), nullptr, nullptr);
    std::vector<std::shared_ptr<WdoOperationCall>> calls = {
        writeCall("x"),
        readCall(nullptr, 1, false),
        seekCall(1),
        closeCall(),
        table().tellCall(nullptr, table().tellOptions(nullptr)),
        table().flushCall(nullptr, table().flushOptions(nullptr)),
        table().getFileLengthCall(nullptr, table().getFileLengthOptions(nullptr)),
        table().preadCall(nullptr, table().preadOptions(nullptr))};
    for (auto& call : calls) {
        // Each call is run twice, on the caller's thread and asynchronously, with a separate
        // handle each time, so the second check cannot be satisfied by an error left from the
        // first.
        auto sync = std::make_shared<WfsStoreHandleCtx>(std::weak_ptr<WfsStoreSystem>(), nullptr, nullptr);
        call->execute(sync);
        EXPECT_EQ(codeOf(sync), 3005);
        EXPECT_EQ(messageOf(sync), "io context is null");
        auto async = std::make_shared<WfsStoreHandleCtx>(std::weak_ptr<WfsStoreSystem>(), nullptr, nullptr);
        call->handleCtx = async;
        call->asyncExecute(async);
        // The wait reports to its own handle. That keeps two outcomes apart: whether the call
        // ended in time, and what the call itself reported.
        auto waitCtx = std::make_shared<WfsStoreHandleCtx>();
        // The time limit turns a waiter that is never released into a failed check instead of a
        // test that hangs.
        call->timeWait(waitCtx, 10000);
        EXPECT_TRUE(waitCtx->isOk());
        EXPECT_EQ(messageOf(async), "io context is null");
    }
    // A handle that is not the file-system store's.
    auto foreign = std::make_shared<WdoStoreHandleCtx>();
    // This handle is of the base class and gets 4120, not the 3005 of a file-system handle whose
    // IO context is null, so the two causes can be told apart.
    writeCall("x")->execute(foreign);
    EXPECT_EQ(codeOf(foreign), 4120);
}

// Writes, flushes and tells queued on one stream reach the stream one at a time in the
// order they were queued; each caller reads its own call's result after waiting, and the
// close queued last ends the queue after all of them.
TEST(WfsStreamCallsTest, QueuedCallsReachTheStreamInOrder) {
    auto s = Stream::writing();
    // All the queued calls report to this one handle, so a single check at the end covers every
    // one of them.
    auto ctx = s.ctx();
    std::vector<std::shared_ptr<WdoOperationCall>> calls;
    std::vector<std::string> expected;
    std::string content;
    std::vector<std::shared_ptr<WdoTellCall>> tells;
    for (int i = 0; i < 300; ++i) {
        // Chunks differ in text and length, from "c0;" with 3 bytes to "c299;" with 5, so swapped
        // or lost writes would show in the content.
        const std::string chunk = std::string("c").append(std::to_string(i)) + ";";
        calls.push_back(writeCall(chunk));
        expected.push_back("out:append " + chunk);
        content += chunk;
        // True for i = 49, 99 and so on up to 299: six tells and six flushes among the 300 writes.
        if (i % 50 == 49) {
            tells.push_back(table().tellCall(nullptr, table().tellOptions(nullptr)));
            calls.push_back(tells.back());
            expected.push_back("out:tell");
            calls.push_back(table().flushCall(nullptr, table().flushOptions(nullptr)));
            expected.push_back("out:flush");
        }
    }
    auto close = closeCall();
    calls.push_back(close);
    expected.push_back("out:close");
    // All calls come from this one thread, so the order of the vector is the order of queueing,
    // and expected was filled in step with it.
    for (auto& call : calls) {
        call->asyncExecute(ctx);
    }
    auto waitCtx = s.ctx();
    // Waiting for the last call is enough before reading the journal, since the calls before it
    // have run by then.
    close->wait(waitCtx);
    EXPECT_TRUE(waitCtx->isOk());
    EXPECT_TRUE(ctx->isOk()) << messageOf(ctx);
    EXPECT_EQ(s.journal->entries(), expected);
    EXPECT_EQ(s.out->content(), content);
    EXPECT_TRUE(close->result);
    EXPECT_TRUE(s.io->queueStopped);
    // Results of queued runs reach the objects the caller holds.
    int64_t written = 0;
    for (size_t i = 0; i < tells.size(); ++i) {
        // A call may be waited for more than once: the tells are waited for here and again in the
        // loop over all calls.
        tells[i]->wait(waitCtx);
    }
    for (auto& call : calls) {
        call->wait(waitCtx);
        // The calls of one stream share the queue's id as their task id, the close included.
        EXPECT_EQ(call->taskId, s.io->queueId);
        if (auto write = std::dynamic_pointer_cast<WdoWriteCall>(call)) {
            EXPECT_EQ(write->result, write->options->length);
            written += write->result;
        }
        if (auto flush = std::dynamic_pointer_cast<WdoFlushCall>(call)) {
            EXPECT_TRUE(flush->result);
        }
    }
    EXPECT_EQ(written, static_cast<int64_t>(content.size()));
    int64_t last = 0;
    for (auto& tell : tells) {
        // By the first tell the stream holds "c0;" to "c49;": 10 chunks of 3 bytes and 40 of 4,
        // 190 bytes in all. Each later tell follows 50 more writes and must be strictly larger.
        EXPECT_GT(tell->result, last);  // each tell sees every write queued before it
        last = tell->result;
    }

    // After the close the queue takes nothing more, and the waiter is not left hanging.
    auto late = writeCall("late");
    auto lateCtx = s.ctx();
    late->asyncExecute(lateCtx);
    late->timeWait(waitCtx, 10000);
    // The wait itself succeeds although the call was refused; the refusal is found on the handle
    // the call was queued with.
    EXPECT_TRUE(waitCtx->isOk());
    EXPECT_EQ(messageOf(lateCtx), "io queue stopped");
    EXPECT_EQ(s.journal->count("out:append late"), 0);
}

TEST(WfsStreamCallsTest, CancelOfAQueuedCallThatHasNotStarted) {
    auto s = Stream::writing();
    s.out->gate = std::make_shared<Gate>();
    // The gate holds the append whose journal entry starts with this text, so the first write
    // stays in progress and the other two stay queued behind it.
    s.out->gate->prefix = "out:append first";
    auto ctx = s.ctx();
    auto first = writeCall("first");
    auto second = writeCall("second");
    auto third = writeCall("third");
    first->asyncExecute(ctx);
    second->asyncExecute(ctx);
    third->asyncExecute(ctx);
    // Without this wait the first write might not have started yet, and its cancel could succeed
    // instead of being refused as executing.
    s.out->gate->entered.wait();

    auto running = s.ctx();
    first->cancel(running);
    EXPECT_EQ(codeOf(running), 3005);
    EXPECT_EQ(messageOf(running), "io task executing");
    auto cancelled = s.ctx();
    // The second write cannot have started, as the queue runs one call at a time and the first is
    // held.
    second->cancel(cancelled);
    EXPECT_TRUE(cancelled->isOk());
    auto waitCtx = s.ctx();
    second->timeWait(waitCtx, 10000);  // released by the cancel while the first still runs
    EXPECT_TRUE(waitCtx->isOk());
    EXPECT_EQ(first->result, 0);  // still running: nobody may read it yet, and it is unset

    // The gate has to open before the waits below, or the first write would never end and neither
    // would they.
    s.out->gate->release.count_down();
    first->wait(waitCtx);
    third->wait(waitCtx);
    // "first" and "third" are 5 bytes each; the cancelled write keeps the 0 it began with.
    EXPECT_EQ(first->result, 5);
    EXPECT_EQ(second->result, 0);
    EXPECT_EQ(third->result, 5);
    auto again = s.ctx();
    first->cancel(again);
    EXPECT_EQ(messageOf(again), "io task executed");
    auto cancelledAgain = s.ctx();
    second->cancel(cancelledAgain);
    // A cancelled call counts as finished, so a second cancel gets the same answer as the cancel
    // of a call that really ran.
    EXPECT_EQ(messageOf(cancelledAgain), "io task executed");
    EXPECT_EQ(s.out->content(), "firstthird");
    EXPECT_EQ(s.journal->count("out:append second"), 0);

    // A queued close that has not started can be cancelled too; the stream stays open.
    s.out->gate = std::make_shared<Gate>();
    // The earlier gate is already open and would hold nothing, so a new one is needed. It is
    // swapped in only after the first and third writes have ended, when no append is in progress.
    s.out->gate->prefix = "out:append fourth";
    auto fourth = writeCall("fourth");
    fourth->asyncExecute(ctx);
    s.out->gate->entered.wait();
    auto close = closeCall();
    close->asyncExecute(ctx);
    auto closeCancel = s.ctx();
    close->cancel(closeCancel);
    EXPECT_TRUE(closeCancel->isOk());
    s.out->gate->release.count_down();
    close->wait(waitCtx);
    EXPECT_TRUE(waitCtx->isOk());
    EXPECT_EQ(s.journal->count("out:close"), 0);
    // The wait ends without an error for a cancelled close, so only the false result tells the
    // caller that the stream was not closed.
    EXPECT_FALSE(close->result);
}

// A close run on the caller's thread first lets the calls already queued on the stream run.
TEST(WfsStreamCallsTest, ASynchronousCloseDrainsTheQueueFirst) {
    auto s = Stream::writing();
    s.out->gate = std::make_shared<Gate>();
    // Of the twenty writes only "w0" matches this prefix; "w10" to "w19" begin with "w1". The
    // first write is held and the other nineteen pile up behind it.
    s.out->gate->prefix = "out:append w0";
    auto ctx = s.ctx();
    std::vector<std::shared_ptr<WdoWriteCall>> writes;
    for (int i = 0; i < 20; ++i) {
        writes.push_back(writeCall(std::string("w").append(std::to_string(i))));
        writes.back()->asyncExecute(ctx);
    }
    s.out->gate->entered.wait();
    auto close = closeCall();
    // The close blocks until the queue is drained, and the queue is held by a gate that this
    // thread opens. Run here directly, the close would never return.
    auto closing = std::async(std::launch::async, [&] {
        auto closeCtx = s.ctx();
        close->execute(closeCtx);
        return closeCtx->isOk();
    });
    // A timeout is the expected outcome: the close is still waiting for the held write. A slow
    // machine cannot make this check fail.
    EXPECT_EQ(closing.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    s.out->gate->release.count_down();
    EXPECT_TRUE(closing.get());
    auto entries = s.journal->entries();
    // Twenty appends and one close. The check must stop the test on failure, because the last
    // entry is read next and an empty journal has none.
    ASSERT_EQ(entries.size(), 21u);
    EXPECT_EQ(entries.back(), "out:close");
    EXPECT_EQ(s.journal->count("out:append"), 20);
    EXPECT_TRUE(close->result);
    EXPECT_TRUE(s.io->queueStopped);
}

// A close that runs on the stream's own queue (background execution switched on, no
// completion callback) must not wait for the queue it runs on; nor may a synchronous close
// issued from inside a queued call's callback.
TEST(WfsStreamCallsTest, ACloseFromInsideTheQueueDoesNotWaitForItself) {
    {
        auto s = Stream::writing();
        auto ctx = s.ctx();
        auto write = writeCall("data");
        write->asyncExecute(ctx);
        auto close = closeCall();
        close->asyncExecute(ctx);
        auto waitCtx = s.ctx();
        close->timeWait(waitCtx, 10000);
        // This stops the test if the close did not end in time, so the wait without a limit below
        // is not reached.
        ASSERT_TRUE(waitCtx->isOk()) << "the queued close did not end";
        close->wait(waitCtx);  // also waits for the queue to end
        EXPECT_TRUE(close->result);
        EXPECT_EQ(s.journal->entries(), (std::vector<std::string>{"out:append data", "out:close"}));
    }
    {
        auto s = Stream::writing();
        auto ctx = s.ctx();
        auto inner = closeCall();
        auto write = writeCall("data");
        // The callback runs as part of the queued write, so the inner close is executed from
        // within the queue it has to end. The lambda holds its own reference to the close.
        write->callback = [inner](Ctx handle, std::shared_ptr<WdoCoreTask>) { inner->execute(handle); };
        write->asyncExecute(ctx);
        auto after = writeCall("after");
        auto waitCtx = s.ctx();
        write->timeWait(waitCtx, 10000);
        ASSERT_TRUE(waitCtx->isOk()) << "the close inside the queue waited for its own queue";
        // The write's waiter is released only after its callback has run, so the inner close's
        // result can be read here.
        EXPECT_TRUE(inner->result);
        EXPECT_TRUE(s.io->queueStopped);
        // The write was made earlier but is queued only now, when the queue has been stopped from
        // inside; it is refused and leaves no entry in the journal.
        after->asyncExecute(ctx);
        after->wait(waitCtx);
        EXPECT_EQ(messageOf(ctx), "io queue stopped");
        EXPECT_EQ(s.journal->entries(), (std::vector<std::string>{"out:append data", "out:close"}));
    }
}

TEST(WfsStreamCallsTest, ASynchronousCloseOfAStreamWithoutAQueueLeavesNoneStopped) {
    auto s = Stream::writing();
    auto ctx = s.ctx();
    auto close = closeCall();
    // Nothing was queued before, so there is no queue to drain, and the close does not start one
    // just to stop it.
    close->execute(ctx);
    EXPECT_TRUE(close->result);
    EXPECT_FALSE(s.io->queueStarted);
    EXPECT_FALSE(s.io->queueStopped);
    // The closed stream still gets the call; what it answers is the stream's affair.
    auto write = writeCall("after");
    write->asyncExecute(ctx);
    auto waitCtx = s.ctx();
    write->wait(waitCtx);
    // The first asynchronous call starts the queue, even after a close that ran without one.
    EXPECT_TRUE(s.io->queueStarted);
    EXPECT_EQ(s.journal->count("out:append after"), 1);
    // The close has already run and will not end this later queue, so the test stops it by hand.
    s.io->stopQueue();
}

// Positional reads bypass the stream's queue: one runs while a queued read is held.
TEST(WfsStreamCallsTest, PositionalReadsRunBesideTheQueue) {
    auto s = Stream::reading("abcdefghij");
    s.in->gate = std::make_shared<Gate>();
    // The prefix matches the queued read only. Positional reads are journalled as "in:pread" and
    // pass the gate.
    s.in->gate->prefix = "in:read";
    auto ctx = s.ctx();
    char held[4] = {};
    auto queued = readCall(held, 4, false);
    queued->asyncExecute(ctx);
    s.in->gate->entered.wait();

    std::vector<std::shared_ptr<WdoPreadCall>> preads;
    // The vector has its full size from the start, so the addresses given to the calls stay valid,
    // and each read fills its own three bytes.
    std::vector<std::array<char, 3>> buffers(8);
    for (int i = 0; i < 8; ++i) {
        auto pread = table().preadCall(nullptr, table().preadOptions(nullptr));
        pread->options->buffer = buffers[i].data();
        // Offsets 0 to 7 with length 3: the last read covers bytes 7 to 9, "hij", and ends exactly
        // at the end of the ten bytes, so every read is full.
        pread->options->offset = i;
        pread->options->length = 3;
        // The eight reads may overlap in time, so each reports to its own handle.
        pread->handleCtx = s.ctx();
        pread->asyncExecute(pread->handleCtx);
        preads.push_back(pread);
    }
    auto waitCtx = s.ctx();
    for (int i = 0; i < 8; ++i) {
        // If these reads went through the queue, they would be stuck behind the held read and this
        // wait would run out.
        preads[i]->timeWait(waitCtx, 10000);
        ASSERT_TRUE(waitCtx->isOk()) << "a positional read waited for the queue";
        EXPECT_EQ(preads[i]->result, 3);
        EXPECT_EQ(std::string(buffers[i].data(), 3), std::string("abcdefghij").substr(i, 3));
    }
    EXPECT_EQ(s.journal->count("in:pread"), 8);
    // A positional read's cancel is that of a background task: it has run.
    auto cancelCtx = s.ctx();
    preads[0]->cancel(cancelCtx);
    // The code differs from the 3005 that a queued call gives when it can no longer be cancelled.
    EXPECT_EQ(codeOf(cancelCtx), 1000);
    s.in->gate->release.count_down();
    queued->wait(waitCtx);
    EXPECT_EQ(queued->result, 4);
    s.io->stopQueue();
}

TEST(WfsStreamCallsTest, CloseCountersAndTheStreamsSeries) {
    // The level decides whether the closes are counted: the counters are expected to equal it, 0
    // or 1. The series are dropped at either level.
    for (int level : {0, 1}) {
        SCOPED_TRACE(level);
        auto metrics = std::make_shared<wirax::testing::MetricsRecorder>(level);
        wirax::testing::MetricsScope swap(metrics);
        auto reading = Stream::reading("abc");
        auto readClose = closeCall();
        readClose->execute(reading.ctx());
        EXPECT_TRUE(readClose->result);
        auto writing = Stream::writing();
        auto writeClose = closeCall();
        writeClose->execute(writing.ctx());
        EXPECT_TRUE(writeClose->result);
        // The recorder's data is read under its own mutex, after both closes have returned.
        std::lock_guard<std::mutex> guard(metrics->mutex);
        EXPECT_EQ(metrics->counters[wdoMetricName(WfsCloseCall::kReadCloseCounter)], level);
        EXPECT_EQ(metrics->counters[wdoMetricName(WfsCloseCall::kWriteCloseCounter)], level);
        EXPECT_EQ(metrics->removed, (std::vector<std::string>{"uuid=u-read", "uuid=u-write"}));
    }
    // A failed close still counts and still drops the series; the result is false and the
    // reader of a stream whose writer failed is not closed.
    auto metrics = std::make_shared<wirax::testing::MetricsRecorder>(1);
    wirax::testing::MetricsScope swap(metrics);
    // A reading stream that is given a writer as well keeps the uuid "u-read", which is why that
    // series appears twice in the list checked at the end.
    auto both = Stream::reading("abc");
    both.out = std::make_shared<TestOutputStream>(both.journal);
    both.io->writer = std::make_shared<WfsWriter>(both.out);
    // The writer is closed first, so its failure is what keeps the reader from being closed.
    both.out->closeFailure = WfsStatus::IOError("disk gone");
    auto close = closeCall();
    auto ctx = both.ctx();
    close->execute(ctx);
    EXPECT_FALSE(close->result);
    EXPECT_EQ(codeOf(ctx), 3005);
    EXPECT_EQ(both.journal->count("in:close"), 0);
    auto reading = Stream::reading("abc");
    reading.in->closeFailure = WfsStatus::IOError("lost");
    auto readClose = closeCall();
    auto readCtx = reading.ctx();
    readClose->execute(readCtx);
    EXPECT_FALSE(readClose->result);
    std::lock_guard<std::mutex> guard(metrics->mutex);
    // Two failed closes, one count each: the stream with both sides counts as a write close only,
    // and the one with just a reader as a read close.
    EXPECT_EQ(metrics->counters[wdoMetricName(WfsCloseCall::kWriteCloseCounter)], 1);
    EXPECT_EQ(metrics->counters[wdoMetricName(WfsCloseCall::kReadCloseCounter)], 1);
    EXPECT_EQ(metrics->removed, (std::vector<std::string>{"uuid=u-read", "uuid=u-read"}));
}

TEST(WfsStreamCallsTest, TheWriterAdapterRefusesDirectUpload) {
    auto s = Stream::writing();
    auto ctx = s.ctx();
    // The writer is called directly here, not through a call from the table. The handle gets 4001,
    // while the underlying code 30003 survives only in the message text.
    s.io->writer->directUpload(ctx, "x", 1);
    EXPECT_EQ(codeOf(ctx), 4001);
    EXPECT_EQ(messageOf(ctx), "Caused by error 30003: Not implemented: directUpload Not support");
    EXPECT_EQ(s.journal->entries().size(), 0u);
}

}  // namespace wfs_stream_calls_test
