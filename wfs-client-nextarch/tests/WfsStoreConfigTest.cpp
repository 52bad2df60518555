// The file-system store's configuration: defaults, the lookup order over the bucket,
// scheme and general prefixes, the checkers' messages, derived values and the cache key.
#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "wirax-base/core/WcomUtil.h"
#include "wirax-base/tests/LogCapture.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoLoginUser.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

StringPtr cfgStr(const std::string& text) { return std::make_shared<std::string>(text); }

struct Loaded {
    std::shared_ptr<WdoHandleCtx> ctx = std::make_shared<WdoHandleCtx>();
    std::shared_ptr<WfsStoreConfig> config = std::make_shared<WfsStoreConfig>();
};

Loaded load(const std::map<std::string, std::string>& values, const std::string& scheme = "kvy",
            const std::string& bucket = "b1") {
    auto generic = std::make_shared<WdoStoreConfig>();
    for (const auto& [k, v] : values) generic->setString(k, v);
    Loaded loaded;
    loaded.config->loadFrom(loaded.ctx, generic, cfgStr(scheme), cfgStr(bucket));
    return loaded;
}

// The load's error text, or "" when it has none.
std::string messageOf(const Loaded& loaded) {
    const auto message = loaded.ctx->getStatus()->message;
    return message ? *message : std::string();
}

TEST(WfsStoreConfigTest, DefaultsOfEveryKind) {
    auto l = load({});
    ASSERT_TRUE(l.ctx->isOk());
    const auto& c = *l.config;
    EXPECT_EQ(c.timeoutMillisecond, 31000);
    EXPECT_EQ(c.connectionTimeoutMillisecond, 3100);
    EXPECT_EQ(c.ioTimeoutMillisecond, 91000);
    EXPECT_EQ(c.retryCount, 5);
    EXPECT_FALSE(c.httpsEnable);
    EXPECT_TRUE(c.checksumCrc64Enable);
    EXPECT_EQ(c.httpImpl, "coro");
    EXPECT_EQ(c.user, "defaultUser");
    EXPECT_EQ(c.clientAddress, "localhost");
    EXPECT_EQ(c.providerFormat, "JSON");
    EXPECT_EQ(c.defaultBlocksize, 67108864);
    EXPECT_EQ(c.rpcClientSocketLingerTimeout, -1);
    EXPECT_EQ(c.checksumCombineMode, "COMPOSITE_CRC");
    EXPECT_EQ(c.tmpDataDirs, "/tmp/");
    EXPECT_EQ(c.tmpDataCleanerMinHour, 24);
    EXPECT_DOUBLE_EQ(c.memoryIoBufferSizeMaxRatio, 0.8);
    EXPECT_EQ(c.metricsFileConfDir, "/tmp/metrics-conf");
    EXPECT_EQ(c.serverDefaultsValidityPeriodMs, 3600000);
    const int32_t cpus = static_cast<int32_t>(WcomUtil::getAvailableCpus());
    EXPECT_EQ(c.asyncExecutorNumber, cpus);
    EXPECT_EQ(c.uploadQueueSize, std::max(cpus, 16));
    EXPECT_EQ(c.rpcThreadConcurrency, WfsStoreConfig::getDefaultConcurrency());
    EXPECT_EQ(c.getDefaultFileBackendType(), WfsBackendType::CLOUD);
    EXPECT_EQ(c.getDescriptors().size(), 184u);
}

TEST(WfsStoreConfigTest, LookupOrderScopedSchemeBareGeneralPlain) {
    const std::map<std::string, std::string> all = {{"fs.kvy.bucket.b1.retry.count", "1"},
                                                    {"fs.kvy.retry.count", "2"},
                                                    {"kvy.retry.count", "3"},
                                                    {"fs.wdo.retry.count", "4"},
                                                    {"retry.count", "5"}};
    const char* order[] = {"fs.kvy.bucket.b1.retry.count", "fs.kvy.retry.count", "kvy.retry.count",
                           "fs.wdo.retry.count", "retry.count"};
    auto values = all;
    for (int expected = 1; expected <= 5; ++expected) {
        EXPECT_EQ(load(values).config->retryCount, expected);
        values.erase(order[expected - 1]);
    }
    // Another bucket skips the scoped key; the first present key wins even when empty.
    EXPECT_EQ(load(all, "kvy", "b2").config->retryCount, 2);
    EXPECT_EQ(load({{"fs.kvy.region", ""}, {"region", "r1"}}).config->region, "");
    // A "tqr" store reads the namespace-scoped family.
    EXPECT_EQ(
        load({{"fs.tqr.namespace.n1.retry.count", "8"}, {"fs.kvy.retry.count", "2"}}, "tqr", "n1").config->retryCount,
        8);
}

TEST(WfsStoreConfigTest, CheckersRefuseWithTheirMessages) {
    struct Case {
        const char* key;
        const char* value;
        const char* message;  // empty: accepted
    };
    const Case cases[] = {
        {"output.default.chunksize", "1000",
         "Invalid configure item: \"fs.kvy.output.default.chunksize\", value: 1000, expected value should be larger "
         "than 0 "
         "and be the multiple of 512."},
        {"output.default.chunksize", "0",
         "Invalid configure item: \"fs.kvy.output.default.chunksize\", value: 0, expected "
         "value should be larger than 0 and be the multiple of 512."},
        {"output.default.chunksize", "-512",
         "Invalid configure item: \"fs.kvy.output.default.chunksize\", value: -512, "
         "expected value should be larger than 0 and be the multiple of 512."},
        {"output.default.chunksize", "1536", ""},
        {"default.blocksize", "511",
         "Invalid configure item: \"fs.kvy.default.blocksize\", value: 511, expected a value from 512 to "
         "9223372036854775807."},
        {"default.blocksize", "512", ""},
        {"client.failover.max.attempts", "-1",
         "Invalid configure item: \"fs.kvy.client.failover.max.attempts\", value: -1, "
         "expected a value from 0 to 2147483647."},
        {"client.failover.max.attempts", "0", ""},
        {"rpc.client.max.idle", "0",
         "Invalid configure item: \"fs.kvy.rpc.client.max.idle\", value: 0, expected a value from 1 to 2147483647."},
        // Past what the type holds: the checker's own words, or the range it takes.
        {"output.default.chunksize", "2147483648",
         "Invalid configure item: \"fs.kvy.output.default.chunksize\", value: 2147483648, expected value should be "
         "larger than 0 and be the multiple of 512."},
        {"default.blocksize", "9223372036854775808",
         "Invalid configure item: \"fs.kvy.default.blocksize\", value: 9223372036854775808, expected a value from 512 "
         "to 9223372036854775807."},
        {"default.blocksize", "-9223372036854775809",
         "Invalid configure item: \"fs.kvy.default.blocksize\", value: -9223372036854775809, expected a value from "
         "512 to 9223372036854775807."},
        {"output.default.packetsize", "-2147483649",
         "Invalid configure item: \"fs.kvy.output.default.packetsize\", value: -2147483649, expected a value from "
         "-2147483648 to 2147483647."},
    };
    for (const auto& c : cases) {
        auto l = load({{std::string("fs.kvy.") + c.key, c.value}});
        if (*c.message == '\0') {
            EXPECT_TRUE(l.ctx->isOk()) << c.key << "=" << c.value;
            continue;
        }
        ASSERT_FALSE(l.ctx->isOk()) << c.key << "=" << c.value;
        EXPECT_EQ(l.ctx->getStatus()->code, 1008);
        EXPECT_EQ(*l.ctx->getStatus()->message, c.message);
    }
}

// Every time-out, interval and count setting has a range: each value inside it loads, each
// outside it is refused with 1008 and a line that names the key as written, in every form
// that speaks for this store. Time-outs start at 1 ms, so that none can mean "no time-out";
// a value a setting gives a meaning stays valid (a negative flush or refresh interval: none;
// a cleaner's age or a validity of 0 or less). The same key scoped to another namespace or
// bucket never refuses a load here: it is checked by the same range and, outside it,
// reported as a warning that names it.
TEST(WfsStoreConfigTest, TimeoutsIntervalsAndCountsOutsideTheirRangesAreRefused) {
    constexpr long long kMin32 = std::numeric_limits<int32_t>::min();
    constexpr long long kMax32 = std::numeric_limits<int32_t>::max();
    constexpr long long kMin64 = std::numeric_limits<int64_t>::min();
    constexpr long long kMax64 = std::numeric_limits<int64_t>::max();
    struct Case {
        const char* key;
        long long lowest;
        long long highest = kMax32;
        bool wide = false;  // a 64-bit setting
    };
    const Case cases[] = {
        {"rpc.client.ping.interval", 1},
        {"rpc.client.connect.timeout", 1},
        {"rpc.client.read.timeout", 1},
        {"rpc.client.write.timeout", 1},
        {"rpc.client.socket.linger.timeout", -1},
        {"rpc.client.timeout", 1},
        {"input.connect.timeout", 1},
        {"input.read.timeout", 1},
        {"input.write.timeout", 1},
        {"output.connect.timeout", 1},
        {"output.read.timeout", 1},
        {"output.write.timeout", 1},
        {"output.close.timeout", 1},
        {"output.heartbeat.interval", 1},
        {"read.readahead.buffer.count", 0},
        // Every level has a meaning: 0 off, 1 and 2 the process's and each bucket's metrics,
        // any other every metric.
        {"metrics.level", kMin32},
        {"metrics.file.interval.sec", 1},
        {"metrics.file.number", 1},
        // Threads: each reserves its stack.
        {"async.executor.number", 1, 1024},
        // A connection is a file descriptor: a process has some tens of thousands.
        {"max.connections.per.host", 0, 65536},
        {"retry.count", 0},
        {"retry.interval.millisecond", 0},
        {"timeout.millisecond", 1},
        {"io.timeout.millisecond", 1},
        {"connection.timeout.millisecond", 1},
        {"idle.timeout.millisecond", 1},
        // 0 or less is the cleaner's one hour.
        {"tmp.data.cleaner.min.hour", kMin32},
        {"secondary.max.connections.per.host", 0, 65536},
        {"secondary.retry.count", 0},
        {"secondary.retry.interval.millisecond", 0},
        {"secondary.timeout.millisecond", 1},
        {"secondary.connection.timeout.millisecond", 1},
        {"secondary.idle.timeout.millisecond", 1},
        // Any negative value: no periodic flush; 0: a flush after every write; above 0 a
        // wait a timer can take.
        {"flush.interval.millisecond", kMin64, kMax32, true},
        {"io.buffer.background.interval.milliseconds", 1},
        {"io.buffer.shrink.interval.milliseconds", 1},
        {"io.buffer.acquire.wait.interval.milliseconds", 0},
        {"io.buffer.acquire.wait.total.milliseconds", 0},
        // Any negative value: no forced refresh of a delta file's blocks; 0: before every
        // read; above 0 the same waits as the flush interval.
        {"randomwrite.sync.interval.millisecond", kMin64, kMax32, true},
        // 0 or less: fetched defaults are never kept.
        {"server-defaults.validity.period.ms", kMin64, kMax64, true},
        {"metrics.summary.window.seconds", 1, kMax32, true},
        // 0 or less: no read-ahead.
        {"read.readahead.max.buffer.count", kMin32},
        {"read.readahead.download.splits", 1},
        {"read.readahead.clean.idle.block.seconds", 1},
        {"read.profile.columnar.readahead.max.buffer.count", kMin32},
        {"read.profile.columnar.readahead.download.splits", 1},
        {"read.profile.columnar.readahead.clean.idle.block.seconds", 1},
        {"rpc.client.max.idle", 1},
        {"rpc.client.connect.retry", 1},
        {"prefetchsize", 1},
        {"input.read.getblockinfo.retry", 1},
        {"input.read.max.retry", 1},
        {"output.default.write.retry", 1},
        {"client.failover.max.attempts", 0},
        {"upload.thread.concurrency", 1, 1024},
        {"download.thread.concurrency", 1, 1024},
        // Tasks in flight, each with its connection.
        {"upload.async.concurrency", 1, 65536},
        {"download.async.concurrency", 1, 65536},
        {"rpc.thread.concurrency", 1, 1024},
        // Each pending task holds its part's buffer.
        {"upload.max.pending.tasks.per.stream", 1, 1024},
        // A queue size keeps its meaning at 0 (each task on the thread that gives it) and
        // below (no bound).
        {"upload.queue.size", kMin32},
        {"download.queue.size", kMin32},
        // A size that becomes one buffer is at most 1 GiB; a merged range's, a prefetch
        // window's and a download block's keep what they mean at 0 and below.
        {"read.readahead.buffer.size", 1, 1073741824},
        {"vectored.read.max.merged.size", kMin32, 1073741824},
        {"read.buffer.size", kMin32, 1073741824},
        {"read.readahead.prefetch.size.min", kMin32, 1073741824},
        {"read.readahead.prefetch.size.max", kMin32, 1073741824},
        {"read.readahead.download.block.size.min", kMin32, 1073741824},
        {"read.readahead.download.block.size.max", kMin32, 1073741824},
        {"read.profile.columnar.buffer.size", kMin32, 1073741824},
        {"read.profile.columnar.readahead.prefetch.size.max", kMin32, 1073741824},
        {"read.profile.columnar.readahead.download.block.size.max", kMin32, 1073741824},
        // The memory pool's limit in MiB, times 1048576 in 64 bits: at most 1 TiB.
        {"memory.buffer.size.max.mb", 0, 1048576, true},
        {"memory.pool.size.max.mb", 0, 1048576, true},
    };
    // The forms that speak for a store on namespace n1 or bucket b1, each with its scheme,
    // and the scoped forms of another namespace or bucket.
    struct Store {
        const char* scheme;
        const char* name;
        std::vector<std::string> prefixes;
        std::vector<std::string> otherPrefixes;
    };
    // A namespace's keys, scoped ones too, may be written without "fs.tqr.".
    const Store stores[] = {
        {"tqr",
         "n1",
         {"fs.tqr.", "tqr.", "fs.wdo.", "", "fs.tqr.namespace.n1.", "namespace.n1."},
         {"fs.tqr.namespace.other.", "namespace.other."}},
        {"kvy", "b1", {"fs.kvy.", "fs.kvy.bucket.b1."}, {"fs.kvy.bucket.b2."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const long long typeLowest = c.wide ? kMin64 : kMin32;
        const long long typeHighest = c.wide ? kMax64 : kMax32;
        std::vector<long long> values = {c.lowest, -2, -1, 0, 1, c.highest};
        if (c.lowest > typeLowest) values.push_back(c.lowest - 1);
        if (c.highest < typeHighest) values.push_back(c.highest + 1);
        std::vector<std::string> texts;
        for (const long long value : values) texts.push_back(std::to_string(value));
        // Numbers past what the setting's type holds, on either side, 64 bits too: refused by
        // the same line, which names the setting's range.
        const std::vector<std::string> beyond =
            c.wide ? std::vector<std::string>{"9223372036854775808", "-9223372036854775809", "99999999999999999999"}
                   : std::vector<std::string>{"2147483648",           "-2147483649",         "9223372036854775807",
                                              "-9223372036854775808", "9223372036854775808", "99999999999999999999"};
        texts.insert(texts.end(), beyond.begin(), beyond.end());
        const std::string range =
            ", expected a value from " + std::to_string(c.lowest) + " to " + std::to_string(c.highest) + ".";
        for (const std::string& text : texts) {
            const bool past = std::find(beyond.begin(), beyond.end(), text) != beyond.end();
            const long long value = past ? 0 : std::stoll(text);
            const bool inside = !past && value >= c.lowest && value <= c.highest;
            for (const auto& store : stores) {
                for (const auto& prefix : store.prefixes) {
                    const std::string form = prefix + c.key;
                    auto l = load({{form, text}}, store.scheme, store.name);
                    if (inside) {
                        EXPECT_TRUE(l.ctx->isOk()) << form << "=" << text << ": " << messageOf(l);
                        continue;
                    }
                    ASSERT_FALSE(l.ctx->isOk()) << form << "=" << text;
                    EXPECT_EQ(l.ctx->getStatus()->code, 1008);
                    EXPECT_EQ(messageOf(l).rfind("Invalid configure item: \"" + form + "\", value: " + text + ",", 0),
                              0u)
                        << messageOf(l);
                    if (past) {
                        EXPECT_EQ(messageOf(l), "Invalid configure item: \"" + form + "\", value: " + text + range);
                    }
                }
                for (const auto& otherPrefix : store.otherPrefixes) {
                    const std::string other = otherPrefix + c.key;
                    LogCapture log;
                    auto l = load({{other, text}}, store.scheme, store.name);
                    EXPECT_TRUE(l.ctx->isOk()) << other << "=" << text << ": " << messageOf(l);
                    EXPECT_EQ(log.contains("warning|Invalid configure item: \"" + other + "\", value: " + text + ","),
                              !inside)
                        << other << "=" << text << ": " << log.text();
                }
            }
        }
    }
    // The refusal's whole line: a 64-bit setting past its 32-bit users' range, a negative time-out.
    EXPECT_EQ(messageOf(load({{"fs.tqr.metrics.summary.window.seconds", "2147483648"}}, "tqr", "n1")),
              "Invalid configure item: \"fs.tqr.metrics.summary.window.seconds\", value: 2147483648, expected a value "
              "from 1 to 2147483647.");
    EXPECT_EQ(messageOf(load({{"fs.tqr.timeout.millisecond", "-5"}}, "tqr", "n1")),
              "Invalid configure item: \"fs.tqr.timeout.millisecond\", value: -5, expected a value from 1 to "
              "2147483647.");
    // The top of a count's 32 bits, and an interval past what a timer takes, name the real limit.
    struct Line {
        const char* key;
        const char* value;
        const char* limit;
    };
    const Line lines[] = {
        {"fs.tqr.async.executor.number", "2147483647", "from 1 to 1024"},
        {"async.executor.number", "100000", "from 1 to 1024"},
        {"fs.tqr.upload.thread.concurrency", "2147483647", "from 1 to 1024"},
        {"fs.tqr.max.connections.per.host", "2147483647", "from 0 to 65536"},
        {"fs.tqr.download.async.concurrency", "65537", "from 1 to 65536"},
        {"fs.tqr.upload.max.pending.tasks.per.stream", "1025", "from 1 to 1024"},
        {"fs.tqr.flush.interval.millisecond", "2147483648", "from -9223372036854775808 to 2147483647"},
        {"fs.tqr.randomwrite.sync.interval.millisecond", "9223372036854775807",
         "from -9223372036854775808 to 2147483647"},
        // Sizes at the top of their bits, and a pool whose bytes would not fit 64 bits.
        {"fs.tqr.read.readahead.buffer.size", "2147483647", "from 1 to 1073741824"},
        {"fs.tqr.read.buffer.size", "2147483647", "from -2147483648 to 1073741824"},
        {"fs.tqr.memory.pool.size.max.mb", "8796093022208", "from 0 to 1048576"},
        {"memory.buffer.size.max.mb", "9223372036854775807", "from 0 to 1048576"},
    };
    for (const auto& line : lines) {
        EXPECT_EQ(messageOf(load({{line.key, line.value}}, "tqr", "n1")), std::string("Invalid configure item: \"") +
                                                                              line.key + "\", value: " + line.value +
                                                                              ", expected a value " + line.limit + ".");
    }
}

// A value that is no number names its key, as written, and what the key takes.
TEST(WfsStoreConfigTest, AValueThatDoesNotParseNamesItsKey) {
    struct Case {
        const char* key;
        const char* value;
        const char* message;
    };
    const Case cases[] = {
        {"fs.tqr.retry.count", "abc",
         "Invalid configure item: \"fs.tqr.retry.count\", value: abc, expected a value from 0 to 2147483647."},
        {"fs.tqr.retry.count", "0x10",
         "Invalid configure item: \"fs.tqr.retry.count\", value: 0x10, expected a value from 0 to 2147483647."},
        {"fs.tqr.namespace.n1.timeout.millisecond", "3000000000",
         "Invalid configure item: \"fs.tqr.namespace.n1.timeout.millisecond\", value: 3000000000, expected a value "
         "from 1 to 2147483647."},
        {"retry.interval.millisecond", "",
         "Invalid configure item: \"retry.interval.millisecond\", value: , expected a value from 0 to 2147483647."},
        // A transport is named exactly: "CURL" is none.
        {"fs.tqr.http.impl", "CURL",
         "Invalid configure item: \"fs.tqr.http.impl\", value: CURL, expected one of coro, curl, brpc."},
        {"fs.tqr.https.enable", "maybe",
         "Invalid configure item: \"fs.tqr.https.enable\", value: maybe, expected true, false, 1 or 0."},
        {"fs.tqr.default.blocksize", "1x",
         "Invalid configure item: \"fs.tqr.default.blocksize\", value: 1x, expected a value from 512 to "
         "9223372036854775807."},
    };
    for (const auto& c : cases) {
        auto l = load({{c.key, c.value}}, "tqr", "n1");
        ASSERT_FALSE(l.ctx->isOk()) << c.key;
        EXPECT_EQ(l.ctx->getStatus()->code, 1008);
        EXPECT_EQ(messageOf(l), c.message);
    }
}

// "<op>.timeout" keys, in any form: -1 is unset, 1 and more a time-out; anything else is
// refused at load, so that no operation runs without a time-out. Another namespace's or
// bucket's key is checked by the same rule and only reported: a warning naming it.
TEST(WfsStoreConfigTest, OperationTimeoutsAreMinusOneOrAtLeastOneMillisecond) {
    struct Case {
        const char* key;
        const char* value;
        bool accepted;
        bool warned = false;  // a warning names the key
    };
    const Case cases[] = {
        {"fs.tqr.getFileInfo.timeout", "1", true},
        {"fs.tqr.getFileInfo.timeout", "-1", true},
        {"fs.tqr.getFileInfo.timeout", "0", false},
        {"fs.tqr.getFileInfo.timeout", "-5", false},
        {"fs.tqr.namespace.n1.mkdirs.timeout", "-2", false},
        {"fs.wdo.rename.timeout", "oops", false},
        {"getContentSummary.timeout", "3000000000", false},
        {"getContentSummary.timeout", "2147483647", true},
        {"fs.tqr.namespace.other.getFileInfo.timeout", "0", true, true},
        {"fs.tqr.namespace.other.getFileInfo.timeout", "-5", true, true},
        {"fs.tqr.namespace.other.getFileInfo.timeout", "oops", true, true},
        {"fs.tqr.namespace.other.getFileInfo.timeout", "-1", true},
        {"fs.tqr.namespace.other.getFileInfo.timeout", "5", true},
        // A namespace whose name begins like this one's is another.
        {"fs.tqr.namespace.n10.mkdirs.timeout", "0", true, true},
        // A bucket's key is the object store's to judge, never a namespace store's.
        {"fs.kvy.bucket.b2.mkdirs.timeout", "0", true},
        // Without the "fs.tqr." prefix: the same rule.
        {"namespace.n1.mkdirs.timeout", "0", false},
        {"namespace.other.getFileInfo.timeout", "0", true, true},
        {"namespace.other.getFileInfo.timeout", "-1", true},
        {"namespace.n10.mkdirs.timeout", "-5", true, true},
    };
    for (const auto& c : cases) {
        LogCapture log;
        auto l = load({{c.key, c.value}}, "tqr", "n1");
        EXPECT_EQ(l.ctx->isOk(), c.accepted) << c.key << "=" << c.value;
        const std::string line = std::string("Invalid configure item: \"") + c.key + "\", value: " + c.value +
                                 ", expected -1 (unset) or a value from 1 to 2147483647.";
        if (!c.accepted) {
            EXPECT_EQ(messageOf(l), line);
        }
        EXPECT_EQ(log.contains("warning|" + line), c.warned) << c.key << "=" << c.value << ": " << log.text();
    }
}

// A key set under both its spellings (as a command-line key is) is judged once and named in
// the spelling it was given, by the table checks, the "<op>.timeout" check and the report
// of another namespace's keys.
TEST(WfsStoreConfigTest, AKeySetInBothSpellingsIsNamedAsGiven) {
    struct Case {
        const char* given;
        const char* other;
        const char* value;
        bool accepted;
    };
    const Case cases[] = {
        {"timeout.millisecond", "fs.tqr.timeout.millisecond", "-5", false},
        {"fs.tqr.timeout.millisecond", "timeout.millisecond", "-5", false},
        {"abc.timeout", "fs.tqr.abc.timeout", "0", false},
        {"fs.tqr.abc.timeout", "abc.timeout", "0", false},
        {"namespace.other.timeout.millisecond", "fs.tqr.namespace.other.timeout.millisecond", "-5", true},
        {"fs.tqr.namespace.other.getFileInfo.timeout", "namespace.other.getFileInfo.timeout", "0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        auto generic = std::make_shared<WdoStoreConfig>();
        generic->setString(c.given, c.value);
        generic->setString(c.other, c.value);
        generic->setWrittenAs(c.other, c.given);
        LogCapture log;
        Loaded l;
        l.config->loadFrom(l.ctx, generic, cfgStr("tqr"), cfgStr("n1"));
        const std::string named = std::string("Invalid configure item: \"") + c.given + "\", value: " + c.value;
        const std::string echoed = std::string("Invalid configure item: \"") + c.other + "\"";
        EXPECT_EQ(l.ctx->isOk(), c.accepted) << messageOf(l);
        if (!c.accepted) {
            EXPECT_EQ(messageOf(l).rfind(named, 0), 0u) << messageOf(l);
        } else {
            EXPECT_TRUE(log.contains("warning|" + named)) << log.text();
        }
        EXPECT_FALSE(log.contains(echoed)) << log.text();
    }
}

TEST(WfsStoreConfigTest, EmptyBucketAndUnparsableValueFail) {
    auto l = load({}, "kvy", "");
    EXPECT_EQ(l.ctx->getStatus()->code, 4120);
    EXPECT_EQ(*l.ctx->getStatus()->message, "namespace or bucket is empty");
    EXPECT_TRUE(l.config->getDescriptors().empty());
    EXPECT_EQ(load({{"retry.count", "five"}}).ctx->getStatus()->code, 1008);
}

TEST(WfsStoreConfigTest, TheTwoMemoryKeysKeepTheirOwnValues) {
    EXPECT_EQ(load({}).config->getMemoryPoolSizeMb(), 6144);
    auto buffer = load({{"memory.buffer.size.max.mb", "1024"}});
    EXPECT_EQ(buffer.config->memoryBufferSizeMaxMb, 1024);
    EXPECT_EQ(buffer.config->memoryPoolSizeMaxMb, 6144);
    EXPECT_EQ(buffer.config->getMemoryPoolSizeMb(), 1024);
    auto both = load({{"memory.buffer.size.max.mb", "1024"}, {"memory.pool.size.max.mb", "2048"}});
    EXPECT_EQ(both.config->memoryBufferSizeMaxMb, 1024);
    EXPECT_EQ(both.config->getMemoryPoolSizeMb(), 2048);
}

TEST(WfsStoreConfigTest, OperationTimeoutFallsBackThroughTheForms) {
    auto plain = load({});
    EXPECT_EQ(plain.config->getOperationTimeout(cfgStr("getContentSummary")), 180000);
    EXPECT_EQ(plain.config->getOperationTimeout(cfgStr("getFileInfo")), 31000);
    auto set = load({{"fs.kvy.getFileInfo.timeout", "5000"},
                     {"fs.kvy.bucket.b1.mkdirs.timeout", "-1"},
                     {"fs.kvy.mkdirs.timeout", "oops"},
                     {"mkdirs.timeout", "7000"},
                     {"timeout.millisecond", "9000"}});
    // The load refuses "oops" (see OperationTimeoutsAreMinusOneOrAtLeastOneMillisecond); the
    // lookup itself still passes over a form that is no time-out.
    EXPECT_FALSE(set.ctx->isOk());
    EXPECT_EQ(set.config->getOperationTimeout(cfgStr("getFileInfo")), 5000);
    EXPECT_EQ(set.config->getOperationTimeout(cfgStr("mkdirs")), 7000);
    EXPECT_EQ(set.config->getOperationTimeout(cfgStr("rename")), 9000);
}

TEST(WfsStoreConfigTest, TmpDirsAreSplitAndTrimmed) {
    auto dirs = load({{"tmp.data.dirs", " /d1 , /d2 ,"}}).config->getTmpDataDirs();
    ASSERT_EQ(dirs->size(), 2u);
    EXPECT_EQ(*(*dirs)[0], "/d1");
    EXPECT_EQ(*(*dirs)[1], "/d2");
    EXPECT_TRUE(load({{"tmp.data.dirs", ""}}).config->getTmpDataDirs()->empty());
}

TEST(WfsStoreConfigTest, CacheKeyNamesUriUserAndHashOfEveryKey) {
    WfsStoreConfig bare;
    bare.storeUri = cfgStr("kvy://b1/");
    EXPECT_EQ(*bare.getCacheKey(), "URI:kvy://b1/;HASH:0");
    bare.loginUser = std::make_shared<WdoLoginUser>(cfgStr(""));
    EXPECT_EQ(*bare.getCacheKey(), "URI:kvy://b1/;HASH:0");
    bare.loginUser = std::make_shared<WdoLoginUser>(cfgStr("alice"));
    bare.setString("unregistered.key", "x");
    const auto withKey = *bare.getCacheKey();
    EXPECT_EQ(withKey.rfind("URI:kvy://b1/;USER:alice;HASH:", 0), 0u);
    EXPECT_NE(withKey, "URI:kvy://b1/;USER:alice;HASH:0");
    bare.setString("unregistered.key", "y");
    EXPECT_NE(*bare.getCacheKey(), withKey);
    EXPECT_STREQ(bare.type(), "WfsStore");
}

TEST(WfsStoreConfigTest, ReadAheadProfilesFeedTheControllerMap) {
    auto l = load({{"read.buffer.size", "2097152"}, {"fs.kvy.read.readahead.prefetch.increase.rate", "1.5"}});
    auto base = l.config->getPrereadControllerOptions(cfgStr("f"), false);
    auto columnar = l.config->getPrereadControllerOptions(cfgStr("f"), true);
    EXPECT_EQ(base.size(), 22u);
    EXPECT_EQ(base["bufferSize"], "2097152");
    EXPECT_EQ(columnar["bufferSize"], "1048576");
    EXPECT_EQ(base["increaseRate"], "1.500000");
    EXPECT_EQ(base["decreaseRate"], "4.000000");
    EXPECT_EQ(base["triggerDistanceWrtPrefetchSize"], "0.100000");
    EXPECT_EQ(base["maxPrefetchSize"], "268435456");
    EXPECT_EQ(columnar["maxPrefetchSize"], "67108864");
    EXPECT_EQ(columnar["maxDownloadBlock"], "1048576");
    EXPECT_EQ(base["coldStart"], "1");
    EXPECT_EQ(base["version"], "default");
    EXPECT_EQ(base["triggerThreshold"], "4");
    EXPECT_EQ(base["fileName"], "f");
    EXPECT_FALSE(l.config->prefetcherOptions.preadEnable);
    EXPECT_TRUE(l.config->columnarPrefetcherOptions.preadEnable);
}

}  // namespace
