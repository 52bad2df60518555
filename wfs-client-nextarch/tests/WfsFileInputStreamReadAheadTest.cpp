// Reading through the read-ahead of a file input stream, with pieces small enough that every
// block spans many of them: several threads on one stream (positional readers, alone or beside
// a sequential one) under each read-ahead kind, every byte compared, on a plain file, a file
// with a composed block and a file with a delta generation; and a stream opened to verify
// checksums meeting a corrupted chunk in the middle of a block that the read-ahead fetches
// piece by piece.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/io/WfsFileInputStream.h"
#include "wfs-client-nextarch/tests/WfsNamespaceStoreSuite.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wirax-base/tests/BlockBytesTesting.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoPreadRange.h"

namespace wfs_file_input_stream_read_ahead_test {

using wfs_block_testing::base64;
using wfs_block_testing::bytesOf;
using wfs_block_testing::metaOf;
using wirax::testing::text;
using Ctx = std::shared_ptr<WfsStoreHandleCtx>;

// One read-ahead set-up of the store, and whether the stream is opened with a columnar read
// policy (which picks the columnar profile, whose positional reads go through read-ahead).
struct Profile {
    std::string name;
    std::map<std::string, std::string> keys;
    bool columnar = false;
};

// Pieces of 4 KiB, so that a 64 KiB block is 16 of them.
const std::vector<Profile>& profiles() {
    static const std::vector<Profile> all = {
        {"fixed_block, positional reads through read-ahead",
         {{"read.readahead.prefetcher.version", "fixed_block"},
          {"read.buffer.size", "4096"},
          {"read.readahead.pread.enable", "true"}}},
        {"legacy, positional reads through read-ahead",
         {{"read.readahead.prefetcher.version", "legacy"},
          {"read.buffer.size", "4096"},
          {"read.readahead.pread.enable", "true"}}},
        {"columnar profile on fixed_block",
         {{"read.profile.columnar.readahead.prefetcher.version", "fixed_block"},
          {"read.profile.columnar.buffer.size", "4096"}},
         true},
        {"fixed_block, positional reads direct",
         {{"read.readahead.prefetcher.version", "fixed_block"}, {"read.buffer.size", "4096"}}},
        {"dynamic_block, positional reads through read-ahead",
         {{"read.readahead.prefetcher.version", "dynamic_block"},
          {"read.readahead.pread.enable", "true"},
          {"read.readahead.prefetch.size.min", "4096"},
          {"read.readahead.prefetch.size.max", "16384"},
          {"read.readahead.download.block.size.min", "4096"},
          {"read.readahead.download.block.size.max", "4096"}}},
    };
    return all;
}

class WfsFileInputStreamReadAheadTest : public wirax::testing::WfsDataSideSuite {
protected:
    WfsFileInputStreamReadAheadTest() : WfsDataSideSuite("ahead") {}

    void seedObjects(const std::vector<std::pair<std::string, std::string>>& items) {
        std::string json = R"({"bucket": "ahead", "objects": [)";
        for (size_t i = 0; i < items.size(); ++i) {
            json += (i ? "," : "") + std::string(R"({"key": "data/.tqrdata/)") + items[i].first +
                    R"(", "body_b64": ")" + base64(items[i].second) + "\"}";
        }
        ASSERT_EQ(objects().request("POST", "/__control/objects", json + "]}").status, 200);
    }
    void seedInode(const std::string& json) {
        ASSERT_EQ(emulator().request("POST", "/__control/inodes", json).status, 200);
    }

    // /plain: blocks 31 (64 KiB) and 32 (30000 bytes), one object each.
    // /composed: block 41 of slices 40000 + 25536 bytes, then block 42 (20000 bytes).
    // /delta (file id 17400): blocks 51 (64 KiB) and 52 (30000 bytes), with generation 2
    //   writing 40000 bytes over [10000, 50000).
    void seedFiles() {
        const std::string b31 = bytesOf(65536, 31), b32 = bytesOf(30000, 32);
        const std::string b41 = bytesOf(65536, 41), b42 = bytesOf(20000, 42);
        const std::string b51 = bytesOf(65536, 51), b52 = bytesOf(30000, 52), d2 = bytesOf(40000, 2);
        seedObjects({{"31", b31},
                     {"32", b32},
                     {"41/0", b41.substr(0, 40000)},
                     {"41/1", b41.substr(40000)},
                     {"42", b42},
                     {"51", b51},
                     {"52", b52},
                     {"17400.delta/2/0", d2}});
        seedInode(R"j([{"path": "/plain", "length": 95536,
              "blocks": [{"blockId": 31, "numBytes": 65536}, {"blockId": 32, "numBytes": 30000}]},
            {"path": "/composed", "length": 85536,
              "blocks": [{"blockId": 41, "numBytes": 65536}, {"blockId": 42, "numBytes": 20000}]},
            {"path": "/delta", "fileId": 17400, "length": 95536,
              "blocks": [{"blockId": 51, "numBytes": 65536}, {"blockId": 52, "numBytes": 30000}],
              "deltas": [{"generationStamp": 2,
                          "blocks": [{"fileOffset": 10000, "numBytes": 40000, "backendType": 1}]}]}])j");
        files_["/plain"] = b31 + b32;
        files_["/composed"] = b41 + b42;
        std::string delta = b51 + b52;
        delta.replace(10000, d2.size(), d2);
        files_["/delta"] = delta;
    }

    std::shared_ptr<WfsFileInputStream> open(Ctx& ctx, const Profile& profile, const std::string& path, bool verify) {
        auto keys = profile.keys;
        keys.emplace("prefetchsize", "2");
        keys.emplace("default.blocksize", "65536");
        keys.emplace("input.read.max.retry", "1");
        // The delta file's block map is trusted for good: a reload before each read would only
        // slow the test down.
        keys.emplace("randomwrite.sync.interval.millisecond", "-1");
        store_ = startStore(dataStoreConfig(keys));
        auto options = std::make_shared<WdoOperationOptions>();
        if (profile.columnar) {
            options->setString("fs.option.openfile.read.policy", "columnar");
        }
        auto stream = std::make_shared<WfsFileInputStream>();
        ctx = std::make_shared<WfsStoreHandleCtx>();
        stream->open(ctx, store_, text(path), verify, options, text("u"));
        return stream;
    }
    static std::string describe(const Ctx& ctx) { return ctx->getWfsStatus()->toString(); }

    std::map<std::string, std::string> files_;
    std::shared_ptr<WfsStoreSystem> store_;
};

// A deterministic sequence per thread.
struct Numbers {
    uint64_t x;
    int64_t next(int64_t below) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<int64_t>((x >> 33) % static_cast<uint64_t>(below));
    }
};

// Threads sharing one stream each get the bytes of the positions they asked for, whatever the
// others read meanwhile and however the read-ahead serves them.
TEST_F(WfsFileInputStreamReadAheadTest, ThreadsSharingAStreamGetTheBytesTheyAskedFor) {
    seedFiles();
    struct Mix {
        const char* name;
        int positional;
        bool sequential;
    };
    const Mix mixes[] = {{"two positional readers", 2, false},
                         {"a positional and a sequential reader", 1, true},
                         {"eight positional readers", 8, false},
                         {"five positional readers and a sequential one", 5, true}};
    for (const auto& profile : profiles()) {
        for (const auto& mix : mixes) {
            for (const auto& [path, content] : files_) {
                SCOPED_TRACE(profile.name + ", " + mix.name + ", " + path);
                Ctx ctx;
                auto stream = open(ctx, profile, path, false);
                ASSERT_TRUE(ctx->isOk()) << describe(ctx);
                const auto size = static_cast<int64_t>(content.size());
                std::mutex mutex;
                std::vector<std::string> faults;
                const auto fault = [&](const std::string& what) {
                    std::lock_guard guard(mutex);
                    faults.push_back(what);
                };
                const int threadCount = mix.positional + (mix.sequential ? 1 : 0);
                std::latch start(threadCount);
                std::vector<std::thread> threads;
                for (int t = 0; t < mix.positional; ++t) {
                    threads.emplace_back([&, t] {
                        Numbers numbers{static_cast<uint64_t>(t) * 7919 + 17};
                        start.arrive_and_wait();
                        for (int i = 0; i < 40; ++i) {
                            const int64_t position = numbers.next(size);
                            const int64_t length = 1 + numbers.next(12000);
                            const int64_t want = std::min(length, size - position);
                            std::string buffer(static_cast<size_t>(length), '\x5a');
                            auto own = std::make_shared<WfsStoreHandleCtx>();
                            int64_t n = 0;
                            stream->read(own, position, buffer.data(), length, n);
                            const std::string at = std::to_string(position) + "+" + std::to_string(length);
                            if (!own->isOk()) {
                                fault("positional " + at + " failed: " + describe(own));
                            } else if (n != want) {
                                fault("positional " + at + " read " + std::to_string(n));
                            } else if (buffer.compare(0, static_cast<size_t>(n), content, static_cast<size_t>(position),
                                                      static_cast<size_t>(n)) != 0) {
                                fault("positional " + at + " gave bytes of another position");
                            }
                        }
                    });
                }
                if (mix.sequential) {
                    threads.emplace_back([&] {
                        Numbers numbers{99991};
                        auto own = std::make_shared<WfsStoreHandleCtx>();
                        start.arrive_and_wait();
                        int64_t at = 0;
                        for (;;) {
                            const int64_t length = 1 + numbers.next(9000);
                            std::string buffer(static_cast<size_t>(length), '\x5a');
                            int64_t n = 0;
                            stream->read(own, buffer.data(), length, n);
                            if (!own->isOk()) {
                                fault("sequential at " + std::to_string(at) + " failed: " + describe(own));
                                return;
                            }
                            if (n < 0) {
                                break;
                            }
                            if (n == 0 || buffer.compare(0, static_cast<size_t>(n), content, static_cast<size_t>(at),
                                                         static_cast<size_t>(n)) != 0) {
                                fault("sequential at " + std::to_string(at) + " gave " + std::to_string(n) +
                                      " bytes not of its position");
                                return;
                            }
                            at += n;
                        }
                        if (at != size) {
                            fault("sequential reader ended at " + std::to_string(at));
                        }
                    });
                }
                for (auto& thread : threads) {
                    thread.join();
                }
                EXPECT_TRUE(faults.empty()) << faults.size() << " faulty reads, the first: " << faults.front();
                stream->close(ctx);
            }
        }
    }
}

// A stream opened to verify checksums never hands out a byte of a corrupted chunk, whichever
// way it reads and however the read-ahead fetched it: the read that reaches the chunk fails as
// a positional read of it does, and every byte before it is the stored file's.
TEST_F(WfsFileInputStreamReadAheadTest, AVerifyingStreamFailsOnACorruptedChunkThatReadAheadFetched) {
    // /vn: one normal block of 64 KiB; /vc: one composed block of slices 40000 + 25536 bytes.
    // Each is stored with one byte flipped at 50000, in the middle of the block's thirteenth
    // piece; its meta objects are those of the right bytes.
    const std::string right = bytesOf(65536, 71);
    constexpr int64_t kCorrupt = 50000;
    std::string stored = right;
    stored[kCorrupt] ^= 0x10;
    const auto seedBoth = [&](const std::string& normal, const std::string& composed) {
        ASSERT_TRUE(objects().reset());
        ASSERT_EQ(objects().request("POST", "/__control/buckets", R"(["ahead"])").status, 200);
        seedObjects({{"71", normal},
                     {"71_1001.meta", metaOf(right)},
                     {"72/0", composed.substr(0, 40000)},
                     {"72/0_1001.meta", metaOf(right.substr(0, 40000))},
                     {"72/1", composed.substr(40000)},
                     {"72/1_1001.meta", metaOf(right.substr(40000))}});
    };
    seedInode(R"([{"path": "/vn", "length": 65536, "blocks": [{"blockId": 71, "numBytes": 65536}]},
                  {"path": "/vc", "length": 65536, "blocks": [{"blockId": 72, "numBytes": 65536}]}])");
    enum class Reader { Sequential, Positional, Vectored };
    const std::pair<Reader, const char*> readers[] = {
        {Reader::Sequential, "sequential"}, {Reader::Positional, "positional"}, {Reader::Vectored, "vectored"}};
    for (const auto& profile : profiles()) {
        for (const std::string path : {"/vn", "/vc"}) {
            for (const auto& entry : readers) {
                const Reader reader = entry.first;
                SCOPED_TRACE(profile.name + ", " + path + ", " + entry.second);
                // The reads walk the file forward in 1000-byte steps, which starts the read-ahead.
                const auto walk = [&](WfsFileInputStream& stream, Ctx& ctx) {
                    std::string got;
                    std::string buffer(1000, '\x5a');
                    for (;;) {
                        int64_t n = 0;
                        const auto at = static_cast<int64_t>(got.size());
                        if (reader == Reader::Sequential) {
                            stream.read(ctx, buffer.data(), 1000, n);
                        } else if (reader == Reader::Positional) {
                            stream.read(ctx, at, buffer.data(), 1000, n);
                        } else if (at < static_cast<int64_t>(right.size())) {
                            // One range a read, which never passes the end.
                            auto range = std::make_shared<WdoPreadRange>();
                            range->offset = at;
                            range->length = std::min<int64_t>(1000, static_cast<int64_t>(right.size()) - at);
                            range->buffer = buffer.data();
                            std::vector<std::shared_ptr<WdoPreadRange>> ranges{range};
                            stream.read(ctx, ranges, n);
                        } else {
                            n = -1;
                        }
                        if (!ctx->isOk() || n <= 0) {
                            return got;
                        }
                        got.append(buffer.data(), static_cast<size_t>(n));
                    }
                };
                seedBoth(stored, stored);
                Ctx ctx;
                auto stream = open(ctx, profile, path, true);
                ASSERT_TRUE(ctx->isOk()) << describe(ctx);
                std::string got = walk(*stream, ctx);
                EXPECT_FALSE(ctx->isOk()) << "read " << got.size() << " bytes of a corrupted file";
                EXPECT_EQ(ctx->getWfsStatus()->getCode(), WfsCode::IOError) << describe(ctx);
                EXPECT_NE(ctx->getWfsStatus()->getMessage().find("Verify checksum failed"), std::string::npos)
                    << describe(ctx);
                EXPECT_LE(got.size(), static_cast<size_t>(kCorrupt)) << "the corrupted byte was handed out";
                EXPECT_TRUE(got == right.substr(0, got.size()));
                stream->close(ctx);

                // The same file stored right reads whole under verification.
                seedBoth(right, right);
                stream = open(ctx, profile, path, true);
                ASSERT_TRUE(ctx->isOk()) << describe(ctx);
                got = walk(*stream, ctx);
                EXPECT_TRUE(ctx->isOk()) << describe(ctx);
                EXPECT_TRUE(got == right) << "read " << got.size() << " bytes";
                stream->close(ctx);
            }
        }
    }
}

}  // namespace wfs_file_input_stream_read_ahead_test
