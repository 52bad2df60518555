/*
 * Drives WdcReader and WdcWriter over in-memory fakes and checks the position, count and status
 * they report. The fixture swaps the process-wide stream factory and the writer clock in SetUp and
 * puts both back in TearDown, so tests here must not run side by side in one process. Opening a
 * reader or writer makes the factory hand out a fake, and the fixture keeps a pointer to it. A
 * test then sets failures or moves the time on the fixture, calls the front, and compares the
 * result with the fake's counters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-cloud/core/io/WdcIoStreamFactory.h"
#include "wirax-cloud/core/io/WdcReader.h"
#include "wirax-cloud/core/io/WdcWriter.h"
#include "wirax-store/core/WdoGetFinalizeReplyResult.h"
#include "wirax-store/core/WdoPreadRange.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

// A reading stream over an in-memory object whose length may grow; it counts its calls.
struct WdcFrontFakeReader : WdcAbstractReader {
    std::string data;
    // The length the stream believes in, which may lag behind data.size(). That gap is how a test
    // stands for an object that grew after it was opened.
    int64_t known = 0;
    int reads = 0, refreshes = 0;
    bool fail = false;
    void init(Ctx, std::shared_ptr<std::string>, int64_t fileLength, bool) override { known = fileLength; }
    void read(Ctx ctx, int64_t offset, int64_t length, char* buffer) override { pread(ctx, offset, length, buffer); }
    void pread(Ctx ctx, int64_t offset, int64_t length, char* buffer) override {
        ++reads;
        // The bound is the real data, not the known length, and nothing is clamped here: a range
        // that runs past the end fails whole and copies no bytes.
        if (fail || offset + length > static_cast<int64_t>(data.size())) {
            ctx->setError(5000, "stream failed");
            return;
        }
        std::memcpy(buffer, data.data() + offset, static_cast<size_t>(length));
    }
    const void* lastRanges = nullptr;
    void preadv(Ctx ctx, std::vector<std::shared_ptr<WdoPreadRange>>& ranges) override {
        // Kept for comparing addresses, to show that the front hands over the caller's own vector
        // and not a copy.
        lastRanges = &ranges;
        // The loop does not stop at a failed range, and each range adds one to the read count.
        for (auto& r : ranges) pread(ctx, r->offset, r->length, r->buffer);
    }
    void close(Ctx) override {}
    int64_t updateFileSizeIfNeed(Ctx, int64_t offset, int64_t length) override {
        // With known at 4 and ten bytes of data, a request ending at 7 lifts known to 10. Later
        // requests ending by 10 then cost no refresh.
        if (offset + length > known) {
            ++refreshes;
            known = static_cast<int64_t>(data.size());
        }
        return known;
    }
};

struct WdcFrontFakeWriter : WdcAbstractWriter {
    std::string kind;
    std::string written;
    int flushes = 0, cleanUps = 0;
    // Zero means success; another value is put on the context as the error code.
    int flushCode = 0, writeCode = 0;
    explicit WdcFrontFakeWriter(std::string kind) : kind(std::move(kind)) {}
    void init(Ctx, StringPtr, StringPtr, StringPtr, bool, StringPtr) override {}
    void write(Ctx ctx, const char* data, int64_t length) override {
        if (writeCode != 0) {
            ctx->setError(writeCode, "write refused");
            return;
        }
        written.append(data, static_cast<size_t>(length));
    }
    void flush(Ctx ctx) override {
        // Counted before the failure is set, so a flush that fails still shows in the count.
        ++flushes;
        if (flushCode != 0) ctx->setError(flushCode, "flush failed");
    }
    void directUpload(Ctx, const char*, int64_t) override {}
    void close(Ctx, bool) override {}
    void cleanUp() override { ++cleanUps; }
    std::shared_ptr<WdoGetFinalizeReplyResult> getFinalizeReply() override {
        return std::make_shared<WdoGetFinalizeReplyResult>();
    }
};

// Installs fake streams for one test and restores the factory afterwards.
struct WdcReaderWriterFront : ::testing::Test {
    // Member initializers run before SetUp, so this copy is taken while the real factory is still
    // in place. The saved clock below relies on the same order.
    WdcIoStreamFactory saved = WdcIoStreamFactory::instance();
    // One fake serves all readers opened in a test, so its counters add up across them.
    std::shared_ptr<WdcFrontFakeReader> reader = std::make_shared<WdcFrontFakeReader>();
    // Null until a writer factory runs, then replaced by each new stream. After a second
    // openWriter, it no longer shows the first writer's stream.
    std::shared_ptr<WdcFrontFakeWriter> writer;
    std::string readerKind;
    int64_t now = 1000000;
    std::function<int64_t()> savedClock = WdcWriter::clock();

    void SetUp() override {
        auto& f = WdcIoStreamFactory::instance();
        // The factory lambdas capture the fixture by pointer and must not outlive it, which is why
        // TearDown has to remove them.
        f.commonReader = [this](auto, auto, auto) {
            readerKind = "common";
            return reader;
        };
        f.appendableReader = [this](auto, auto, auto, auto) {
            readerKind = "appendable";
            return reader;
        };
        f.flushableWriter = [this](auto, auto, auto, auto, auto) {
            return writer = std::make_shared<WdcFrontFakeWriter>("flushable");
        };
        f.appendableWriter = [this](auto, auto, auto, auto, auto) {
            return writer = std::make_shared<WdcFrontFakeWriter>("appendable");
        };
        f.commonWriter = [this](auto, auto, auto, auto, auto) {
            return writer = std::make_shared<WdcFrontFakeWriter>("common");
        };
        f.magicWriter = [this](auto, auto, auto, auto, auto, auto, auto) {
            return writer = std::make_shared<WdcFrontFakeWriter>("magic");
        };
        // Reads the member at each call, so a test passes time just by adding to now.
        WdcWriter::clock() = [this] { return now; };
    }
    void TearDown() override {
        WdcIoStreamFactory::instance() = saved;
        WdcWriter::clock() = savedClock;
    }

    std::shared_ptr<WdoStoreHandleCtx> ctx() { return std::make_shared<WdoStoreHandleCtx>(); }

    // The object holds ten bytes whatever length is passed; length is merely what the reader is
    // told. Passing 4 therefore gives an object that has six bytes more than the reader knows of.
    std::shared_ptr<WdcReader> openReader(int64_t length, bool appendable = false) {
        reader->data = "0123456789";
        WdcReader::Options options;
        options.fileLength = length;
        options.appendable = appendable;
        auto r = std::make_shared<WdcReader>(options);
        auto c = ctx();
        r->init(c);
        EXPECT_TRUE(c->isOk());
        return r;
    }

    // The stream is made while the writer is constructed, so the fixture's writer pointer is ready
    // on return. A negative interval turns periodic flushing off, zero flushes after each write,
    // and a positive one waits until that much time has passed.
    std::shared_ptr<WdcWriter> openWriter(int32_t interval, WdcWriter::Options options = {}) {
        options.storeConfig = std::make_shared<WdcStoreConfig>();
        options.storeConfig->flushIntervalMillisecond = interval;
        return std::make_shared<WdcWriter>(options);
    }
};

TEST_F(WdcReaderWriterFront, ReadsAreClampedToTheObjectAndEndsAreReported) {
    auto r = openReader(10);
    char buf[128] = {};
    int64_t n = 99;
    auto c = ctx();
    r->read(c, 4, buf, n);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(std::string(buf, 4), "0123");
    EXPECT_EQ(r->tell(c), 4);
    // From position 4 six bytes remain, so a request for 100 is cut to 10 - 4 = 6.
    r->read(c, 100, buf, n);
    EXPECT_EQ(n, 6);
    EXPECT_EQ(r->tell(c), 10);
    // Reading at the end gives -1 with the context still ok: end of file is a result here, not an
    // error.
    r->read(c, 5, buf, n);
    EXPECT_EQ(n, -1);
    EXPECT_TRUE(c->isOk());
    // The end itself is a valid position, so 10 is accepted and 11 refused, with the position
    // kept.
    r->seek(c, 10);
    EXPECT_TRUE(c->isOk());
    r->seek(c, 11);
    EXPECT_EQ(c->getStatus()->code, 4126);
    EXPECT_EQ(*c->getStatus()->message, "seek EOF");
    EXPECT_EQ(r->tell(c), 10);

    c = ctx();
    // 8 + 5 passes the end, so two bytes come back, and the reader's own position does not move.
    r->pread(c, 8, 5, buf, n);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(std::string(buf, 2), "89");
    EXPECT_EQ(r->tell(c), 10);
    r->pread(c, 10, 5, buf, n);
    EXPECT_EQ(n, -1);

    r->seek(c, 6);
    // Six bytes from 6 would need 12. The four that exist are consumed before the error, which
    // leaves the position at 10 and not at 6.
    r->readFully(c, 6, buf);
    EXPECT_EQ(c->getStatus()->code, 4126);
    EXPECT_EQ(*c->getStatus()->message, "read EOF");
    EXPECT_EQ(r->tell(c), 10);
    c = ctx();
    r->readFully(c, 0, buf);
    EXPECT_TRUE(c->isOk());
    const int readsBefore = reader->reads;
    r->read(c, 0, buf, n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(reader->reads, readsBefore);  // a zero length never reaches the stream
}

TEST_F(WdcReaderWriterFront, BadArgumentsAndStreamFailuresLeaveThePositionAlone) {
    auto r = openReader(10);
    char buf[16];
    int64_t n = 77;
    auto c = ctx();
    r->read(c, -1, buf, n);
    EXPECT_EQ(*c->getStatus()->message, "invalid length");
    EXPECT_EQ(n, 77);
    c = ctx();
    r->pread(c, -1, -1, buf, n);
    EXPECT_EQ(*c->getStatus()->message, "invalid length");  // the length is checked first
    c = ctx();
    r->pread(c, -1, 1, buf, n);
    EXPECT_EQ(*c->getStatus()->message, "invalid offset");
    c = ctx();
    r->seek(c, -1);
    EXPECT_EQ(*c->getStatus()->message, "invalid offset");
    c = ctx();
    r->readFully(c, -1, buf);
    EXPECT_EQ(*c->getStatus()->message, "invalid length");

    reader->fail = true;
    c = ctx();
    r->read(c, 3, buf, n);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(c->getStatus()->code, 5000);
    EXPECT_EQ(r->tell(c), 0);
    n = 55;
    c = ctx();
    // Unlike read, which sets the count to -1 when the stream fails, pread leaves it as it was.
    r->pread(c, 0, 3, buf, n);
    EXPECT_EQ(n, 55);

    std::vector<std::shared_ptr<WdoPreadRange>> ranges;
    for (auto [offset, length] : std::vector<std::pair<int64_t, int64_t>>{{0, 3}, {4, 5}}) {
        ranges.push_back(std::make_shared<WdoPreadRange>());
        ranges.back()->offset = offset;
        ranges.back()->length = length;
        // Both ranges share one buffer, since just the count is checked: 3 + 5 = 8 on success.
        ranges.back()->buffer = buf;
    }
    c = ctx();
    r->preadv(c, ranges, n);
    EXPECT_EQ(n, 55);  // untouched after a failure
    reader->fail = false;
    c = ctx();
    r->preadv(c, ranges, n);
    EXPECT_EQ(n, 8);

    // Vectored reads are the stream's: it gets the caller's own list (its ordering is the
    // caller's to see), and a range it refuses leaves the count alone.
    char tail[8] = {};
    char past[8] = {};
    ranges.clear();
    // Both ranges pass the end (7 + 5 = 12, 12 + 5 = 17). A plain pread at 7 would be cut to three
    // bytes, but vectored ranges reach the stream uncut and are refused.
    for (auto [offset, into] : std::vector<std::pair<int64_t, char*>>{{7, tail}, {12, past}}) {
        ranges.push_back(std::make_shared<WdoPreadRange>());
        ranges.back()->offset = offset;
        ranges.back()->length = 5;
        ranges.back()->buffer = into;
    }
    n = 55;
    c = ctx();
    r->preadv(c, ranges, n);
    EXPECT_EQ(reader->lastRanges, &ranges);
    EXPECT_EQ(c->getStatus()->code, 5000);
    EXPECT_EQ(n, 55);
}

TEST_F(WdcReaderWriterFront, AGrowingObjectIsReadPastItsOldEnd) {
    auto r = openReader(4, true);
    EXPECT_EQ(readerKind, "appendable");
    char buf[16];
    int64_t n = 0;
    auto c = ctx();
    // Position 8 lies beyond the opening length of 4, yet it is accepted because the reader asks
    // the stream for the present length.
    r->seek(c, 8);
    EXPECT_TRUE(c->isOk());
    // The grown length still limits the read: 10 - 8 leaves two of the five bytes asked for.
    r->read(c, 5, buf, n);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(r->getFileLength(c), 10);
    EXPECT_GE(reader->refreshes, 1);

    // A whole read across the old end is no end of file while the object holds the bytes.
    auto grown = openReader(4, true);
    c = ctx();
    grown->readFully(c, 7, buf);
    EXPECT_TRUE(c->isOk()) << *c->getStatus()->message;
    EXPECT_EQ(std::string(buf, 7), "0123456");
    EXPECT_EQ(grown->tell(c), 7);
    openReader(4, false);
    EXPECT_EQ(readerKind, "common");
}

TEST_F(WdcReaderWriterFront, TheWriterStreamFollowsTheFirstRuleThatHolds) {
    struct Case {
        bool flush, append, magic;
        std::string kind;
    };
    // Each row switches off the winner of the row before, which proves the order flushable,
    // appendable, magic, common.
    for (const Case& c : std::vector<Case>{{true, true, true, "flushable"},
                                           {false, true, true, "appendable"},
                                           {false, false, true, "magic"},
                                           {false, false, false, "common"}}) {
        WdcWriter::Options options;
        options.flushEnabled = c.flush;
        options.appendEnabled = c.append;
        options.magic = c.magic;
        // The front is dropped at once, but the fixture's pointer keeps the fake alive for the
        // check.
        openWriter(-1, options);
        EXPECT_EQ(writer->kind, c.kind);
    }
}

TEST_F(WdcReaderWriterFront, WritesCountOnlyWhatTheStreamTookAndFlushOnTheirInterval) {
    WdcWriter::Options options;
    options.startPosition = 100;
    auto w = openWriter(1000, options);
    auto c = ctx();
    w->write(c, "abc", 3);
    w->write(c, "defg", 4);
    EXPECT_EQ(w->tell(c), 107);
    EXPECT_EQ(writer->flushes, 0);
    // 999 is one short of the interval, so this write does not flush; one more millisecond reaches
    // 1000 and the next write does.
    now += 999;
    w->write(c, "h", 1);
    EXPECT_EQ(writer->flushes, 0);
    now += 1;
    w->write(c, "i", 1);
    EXPECT_EQ(writer->flushes, 1);
    w->write(c, "j", 1);
    EXPECT_EQ(writer->flushes, 1);  // the clock restarted at the flush
    // Three single bytes took the position from 107 to 110, and the four refused bytes must not be
    // added.
    writer->writeCode = 5005;
    w->write(c, "lost", 4);
    EXPECT_EQ(c->getStatus()->code, 5005);
    EXPECT_EQ(w->tell(c), 110);

    auto every = openWriter(0);
    c = ctx();
    every->write(c, "a", 1);
    every->write(c, "b", 1);
    EXPECT_EQ(writer->flushes, 2);
    auto never = openWriter(-1);
    now += 1000000;
    never->write(c, "a", 1);
    EXPECT_EQ(writer->flushes, 0);
}

TEST_F(WdcReaderWriterFront, AFlushTheStreamCannotDoIsReportedAndSeeksAreRefused) {
    auto w = openWriter(0);
    writer->flushCode = 4001;
    auto c = ctx();
    w->write(c, "a", 1);  // the periodic flush does not fail the write
    EXPECT_TRUE(c->isOk());
    EXPECT_EQ(w->tell(c), 1);
    // An explicit flush reports the same code that the periodic flush inside write kept from the
    // caller.
    w->flush(c);
    EXPECT_EQ(c->getStatus()->code, 4001);
    writer->flushCode = 5001;
    c = ctx();
    w->flush(c);
    EXPECT_EQ(c->getStatus()->code, 5001);

    c = ctx();
    // Even a seek back to the start is refused. A write at a given offset fails the same way,
    // before any byte reaches the stream.
    w->seek(c, 0);
    EXPECT_EQ(c->getStatus()->code, 4001);
    c = ctx();
    w->write(c, 0, "x", 1);
    EXPECT_EQ(c->getStatus()->code, 4001);
    EXPECT_EQ(writer->written, "a");
    EXPECT_EQ(w->tell(c), 1);

    std::shared_ptr<WdoGetFinalizeReplyResult> reply;
    c = ctx();
    w->getFinalizeReply(c, reply);
    EXPECT_TRUE(reply);
    auto stream = writer;
    w->cleanUp();
    // Destroying the front cleans up again even after an explicit call, so a stream's cleanUp must
    // bear being called twice.
    w.reset();
    EXPECT_EQ(stream->cleanUps, 2);  // once asked, once when the writer goes
}

TEST_F(WdcReaderWriterFront, MissingStreamsAreReportedNotCrashedOn) {
    WdcIoStreamFactory::instance() = WdcIoStreamFactory{};
    WdcReader r(WdcReader::Options{});
    auto c = ctx();
    r.init(c);
    EXPECT_EQ(c->getStatus()->code, 4001);
    // The constructor takes no context to report on, so a writer without a stream shows its error
    // at the first write, while a reader shows it in init.
    WdcWriter w(WdcWriter::Options{});
    c = ctx();
    w.write(c, "a", 1);
    EXPECT_EQ(c->getStatus()->code, 4001);
    EXPECT_EQ(w.tell(c), 0);
}
