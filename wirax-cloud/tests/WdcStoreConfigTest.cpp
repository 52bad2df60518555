// The object store's configuration: the lookup order over the bucket, general and flavour
// prefixes, defaults, alias groups, the endpoint check, the cache key and the read-ahead
// profiles.
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "wirax-base/core/WcomUtil.h"
#include "wirax-base/tests/LogCapture.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoLoginUser.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

StringPtr cfgText(const std::string& value) { return std::make_shared<std::string>(value); }

struct CfgLoaded {
    std::shared_ptr<WdoHandleCtx> ctx = std::make_shared<WdoHandleCtx>();
    std::shared_ptr<WdcStoreConfig> config = std::make_shared<WdcStoreConfig>();
};

CfgLoaded cfgLoad(const std::map<std::string, std::string>& values, const std::string& scheme = "kvy",
                  const std::string& bucket = "b1") {
    auto base = std::make_shared<WdoStoreConfig>();
    for (const auto& [k, v] : values) base->setString(k, v);
    CfgLoaded loaded;
    loaded.config->loadFrom(loaded.ctx, base, scheme.empty() ? nullptr : cfgText(scheme), cfgText(bucket));
    return loaded;
}

const std::map<std::string, std::string> kCfgEndpoint = {{"fs.kvy.endpoint", "e0"}};

std::map<std::string, std::string> cfgWith(std::map<std::string, std::string> values) {
    values.insert(kCfgEndpoint.begin(), kCfgEndpoint.end());
    return values;
}

TEST(WdcStoreConfigTest, BucketKeyThenGeneralKeyThenFlavourKey) {
    struct Case {
        std::map<std::string, std::string> values;
        std::string scheme;
        std::string endpoint;
    } cases[] = {
        {{{"fs.kvy.endpoint", "e1"}}, "kvy", "e1"},
        {{{"fs.kvy.endpoint", "e1"}, {"fs.wdo.endpoint", "e2"}}, "kvy", "e2"},
        {{{"fs.kvy.endpoint", "e1"}, {"fs.wdo.endpoint", "e2"}, {"fs.kvy.bucket.b1.endpoint", "e3"}}, "kvy", "e3"},
        // Another bucket's key is not this bucket's.
        {{{"fs.kvy.endpoint", "e1"}, {"fs.kvy.bucket.b2.endpoint", "e3"}}, "kvy", "e1"},
        // The flavour is a prefix test: "s3a" reads "fs.s3.", "kvyx" reads "fs.kvy.".
        {{{"fs.s3.endpoint", "s"}}, "s3a", "s"},
        {{{"fs.kvy.endpoint", "k"}}, "kvyx", "k"},
        {{{"fs.cos.bucket.b1.endpoint", "c"}}, "cos", "c"},
        // No flavour: the bucket prefix is "bucket.b1." and the bare key is the third lookup.
        {{{"endpoint", "bare"}}, "hdfs", "bare"},
        {{{"endpoint", "bare"}, {"bucket.b1.endpoint", "scoped"}}, "hdfs", "scoped"},
        // Exact bytes: no case folding.
        {{{"fs.kvy.endpoint", "k"}, {"FS.WDO.endpoint", "upper"}}, "kvy", "k"},
    };
    for (const auto& c : cases) {
        auto l = cfgLoad(c.values, c.scheme);
        ASSERT_TRUE(l.ctx->isOk()) << c.scheme << " " << l.ctx->getStatus()->toString();
        EXPECT_EQ(l.config->endpoint, c.endpoint) << c.scheme;
    }
    auto l = cfgLoad(kCfgEndpoint);
    EXPECT_EQ(l.config->getBucketPrefix(), "fs.kvy.bucket.b1.");
    EXPECT_EQ(l.config->getCommonPrefix(), "fs.wdo.");
    EXPECT_STREQ(l.config->type(), "WdcStore");
}

TEST(WdcStoreConfigTest, DefaultsOfEveryKind) {
    auto l = cfgLoad(kCfgEndpoint);
    ASSERT_TRUE(l.ctx->isOk());
    const auto& c = *l.config;
    EXPECT_EQ(c.retryCount, 5);
    EXPECT_EQ(c.retryIntervalMillisecond, 500);
    EXPECT_EQ(c.timeoutMillisecond, 30000);
    EXPECT_EQ(c.ioTimeoutMillisecond, 90000);
    EXPECT_EQ(c.connectionTimeoutMillisecond, 3000);
    EXPECT_EQ(c.idleTimeoutMillisecond, 30000);
    EXPECT_EQ(c.maxConnectionsPerHost, 100);
    EXPECT_EQ(c.httpImpl, "coro");
    EXPECT_FALSE(c.httpsEnable);
    EXPECT_TRUE(c.checksumCrc64Enable);
    EXPECT_FALSE(c.checksumMd5Enable);
    EXPECT_EQ(c.listType, 1);
    EXPECT_EQ(c.tmpDataDirs, "/tmp");
    EXPECT_TRUE(c.tmpDataCleanerEnable);
    EXPECT_EQ(c.tmpDataCleanerMinHour, 24);
    EXPECT_EQ(c.memoryPoolSizeMaxMb, 6144);
    EXPECT_DOUBLE_EQ(c.memoryBufferSizeWatermark, 0.3);
    EXPECT_DOUBLE_EQ(c.memoryIoBufferSizeMaxRatio, 0.8);
    EXPECT_EQ(c.atomicRenameType, "KVY");
    EXPECT_EQ(c.atomicRenameTimeout, 100000);
    EXPECT_EQ(c.blockletSizeMb, 8);
    EXPECT_EQ(c.writeBufferSize, 1048576);
    EXPECT_EQ(c.flushIntervalMillisecond, -1);
    EXPECT_EQ(c.readReadaheadBufferCount, 16);
    EXPECT_EQ(c.metricsFileDir, "/tmp/metrics");
    EXPECT_EQ(c.metricsFileConfDir, "/tmp/metrics-conf");
    EXPECT_EQ(c.metricsFileJsonSize, 2097152);
    EXPECT_TRUE(c.metricsSummaryEnable);
    EXPECT_TRUE(c.readProfileEnable);
    EXPECT_TRUE(c.uploadAsyncEnable && c.downloadAsyncEnable && c.uploadSendfileEnable);
    EXPECT_EQ(c.ioBufferEvictPolicy, "default");
    EXPECT_EQ(c.ioBufferAcquireWaitTotalMilliseconds, 90000);
    const int32_t cpus = static_cast<int32_t>(WcomUtil::getAvailableCpus());
    EXPECT_EQ(WdcStoreConfig::getDefaultConcurrency(), std::max(cpus, 16));
    EXPECT_EQ(c.asyncExecutorNumber, cpus);
    for (int32_t v :
         {c.uploadAsyncConcurrency, c.uploadThreadConcurrency, c.uploadQueueSize, c.downloadAsyncConcurrency,
          c.downloadThreadConcurrency, c.downloadQueueSize, c.rpcThreadConcurrency}) {
        EXPECT_EQ(v, std::max(cpus, 16));
    }
}

TEST(WdcStoreConfigTest, MissingSchemeOrBucketSaysWhich) {
    auto noScheme = cfgLoad(kCfgEndpoint, "");
    EXPECT_EQ(noScheme.ctx->getStatus()->code, 4120);
    EXPECT_EQ(*noScheme.ctx->getStatus()->message, "scheme is empty");

    auto noBucket = cfgLoad(kCfgEndpoint, "kvy", "");
    EXPECT_EQ(noBucket.ctx->getStatus()->code, 4120);
    EXPECT_EQ(*noBucket.ctx->getStatus()->message, "bucket is empty");
    EXPECT_EQ(noBucket.config->getScheme(), "kvy");
    EXPECT_EQ(noBucket.config->retryCount, 0) << "nothing loaded";
}

TEST(WdcStoreConfigTest, EmptyEndpointStopsLoadingAfterItsCheck) {
    auto l = cfgLoad({{"fs.kvy.retry.count", "7"}, {"fs.kvy.http.impl", "curl"}});
    ASSERT_FALSE(l.ctx->isOk());
    EXPECT_EQ(l.ctx->getStatus()->code, 1008);
    EXPECT_EQ(*l.ctx->getStatus()->message,
              "Invalid configure item: \"endpoint\", value: , expected value should be non-empty.");
    EXPECT_EQ(l.config->retryCount, 7) << "registered before the endpoint";
    EXPECT_EQ(l.config->httpImpl, "") << "registered after the endpoint";
    EXPECT_EQ(l.config->defaultProfile.bufferSize, 0);
    EXPECT_EQ(l.config->columnarProfile.prefetcherVersion, "");
}

TEST(WdcStoreConfigTest, NumberThatDoesNotParseFailsTheLoad) {
    for (const char* key : {"fs.kvy.retry.count", "fs.wdo.https.enable", "fs.kvy.tmp.data.cleaner.min.hour",
                            "fs.kvy.memory.io.buffer.size.max.ratio", "fs.kvy.read.readahead.cold.start"}) {
        auto l = cfgLoad(cfgWith({{key, "yes please"}}));
        ASSERT_FALSE(l.ctx->isOk()) << key;
        EXPECT_EQ(l.ctx->getStatus()->code, 1008) << key;
    }
    // A value too large for 32 bits is refused, not wrapped.
    auto wide = cfgLoad(cfgWith({{"fs.kvy.retry.count", "4294967301"}}));
    EXPECT_EQ(wide.ctx->getStatus()->code, 1008);
}

// Every time-out, interval and count setting has a range: each value inside it loads, each
// outside it is refused with 1008 and a line that names the key as written, in every form
// that speaks for this bucket. Time-outs start at 1 ms, so that none can mean "no
// time-out"; a value a setting gives a meaning stays valid (a negative flush interval: no
// periodic flush; a cleaner's age of 0 or less: one hour). The same key scoped to another
// bucket never refuses a load here: it is checked by the same range and, outside it,
// reported as a warning that names it.
TEST(WdcStoreConfigTest, TimeoutsIntervalsAndCountsOutsideTheirRangesAreRefused) {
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
        // A connection is a file descriptor: a process has some tens of thousands.
        {"max.connections.per.host", 0, 65536},
        {"retry.count", 0},
        {"retry.interval.millisecond", 0},
        {"timeout.millisecond", 1},
        {"io.timeout.millisecond", 1},
        {"connection.timeout.millisecond", 1},
        {"idle.timeout.millisecond", 1},
        {"read.readahead.buffer.count", 0},
        // Threads: each reserves its stack.
        {"async.executor.number", 1, 1024},
        // Any negative value: no periodic flush; 0: a flush after every write; above 0 a
        // wait a timer can take.
        {"flush.interval.millisecond", kMin64, kMax32, true},
        // Every level has a meaning: 0 off, 1 and 2 the process's and each bucket's metrics,
        // any other every metric.
        {"metrics.level", kMin32},
        // 2 lists with version 2, any other value with version 1.
        {"list.type", kMin32},
        {"metrics.file.interval.sec", 1},
        {"metrics.file.number", 1},
        {"io.buffer.background.interval.milliseconds", 1},
        {"io.buffer.shrink.interval.milliseconds", 1},
        {"io.buffer.acquire.wait.interval.milliseconds", 0},
        {"io.buffer.acquire.wait.total.milliseconds", 0},
        // 0 or less is the cleaner's one hour; the cleaner takes 32 bits.
        {"tmp.data.cleaner.min.hour", kMin64, kMax32, true},
        {"atomic.rename.timeout", 2, kMax32, true},
        {"metrics.summary.window.seconds", 1, kMax32, true},
        // 0 or less: no read-ahead.
        {"read.readahead.max.buffer.count", kMin32},
        {"read.readahead.download.splits", 1},
        {"read.readahead.clean.idle.block.seconds", 1},
        {"read.profile.columnar.readahead.max.buffer.count", kMin32},
        {"read.profile.columnar.readahead.download.splits", 1},
        {"read.profile.columnar.readahead.clean.idle.block.seconds", 1},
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
        {"write.buffer.size", 1, 1073741824},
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
        // The memory pool's limit in MiB, times 1048576 in 64 bits: at most 1 TiB, in either
        // key of its alias group.
        {"memory.buffer.size.max.mb", 0, 1048576, true},
        {"memory.pool.size.max.mb", 0, 1048576, true},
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
            for (const std::string& form : {std::string("fs.kvy.") + c.key, std::string("fs.kvy.bucket.b1.") + c.key,
                                            std::string("fs.wdo.") + c.key}) {
                auto l = cfgLoad(cfgWith({{form, text}}));
                if (inside) {
                    EXPECT_TRUE(l.ctx->isOk()) << form << "=" << text << ": " << *l.ctx->getStatus()->message;
                    continue;
                }
                ASSERT_FALSE(l.ctx->isOk()) << form << "=" << text;
                EXPECT_EQ(l.ctx->getStatus()->code, 1008);
                EXPECT_EQ(l.ctx->getStatus()->message->rfind(
                              "Invalid configure item: \"" + form + "\", value: " + text + ",", 0),
                          0u)
                    << *l.ctx->getStatus()->message;
                if (past) {
                    EXPECT_EQ(*l.ctx->getStatus()->message,
                              "Invalid configure item: \"" + form + "\", value: " + text + range);
                }
            }
            // Another bucket's key, of this flavour and of another one on its own flavour.
            for (const auto& [scheme, other] :
                 {std::pair<std::string, std::string>{"kvy", "fs.kvy.bucket.b2."}, {"s3a", "fs.s3.bucket.b2."}}) {
                const std::string key = other + c.key;
                LogCapture log;
                auto l = cfgLoad({{"fs.wdo.endpoint", "e0"}, {key, text}}, scheme);
                EXPECT_TRUE(l.ctx->isOk()) << key << "=" << text << ": " << *l.ctx->getStatus()->message;
                EXPECT_EQ(log.contains("warning|Invalid configure item: \"" + key + "\", value: " + text + ","),
                          !inside)
                    << key << "=" << text << ": " << log.text();
            }
        }
    }
    // A fine key of another bucket is not reported for the endpoint its bucket lacks here,
    // and a bad one names itself even when it is the endpoint.
    LogCapture log;
    EXPECT_TRUE(
        cfgLoad(cfgWith({{"fs.kvy.bucket.b2.retry.count", "3"}, {"fs.kvy.bucket.b3.endpoint", ""}})).ctx->isOk());
    EXPECT_FALSE(log.contains("\"endpoint\"")) << log.text();
    EXPECT_TRUE(
        log.contains("warning|Invalid configure item: \"fs.kvy.bucket.b3.endpoint\", value: , expected value "
                     "should be non-empty."))
        << log.text();
    // The 64-bit lock and window settings stay within what their users convert.
    const auto wide = cfgLoad(cfgWith({{"fs.kvy.atomic.rename.timeout", "2147483648"}}));
    ASSERT_FALSE(wide.ctx->isOk());
    EXPECT_EQ(*wide.ctx->getStatus()->message,
              "Invalid configure item: \"fs.kvy.atomic.rename.timeout\", value: 2147483648, expected a value from 2 "
              "to 2147483647.");
    // A pool whose bytes would not fit 64 bits, and a buffer at the top of its 32, name the
    // real limit.
    struct Line {
        const char* key;
        const char* value;
        const char* limit;
    };
    const Line lines[] = {
        {"fs.kvy.memory.pool.size.max.mb", "8796093022208", "from 0 to 1048576"},
        {"fs.wdo.memory.buffer.size.max.mb", "9223372036854775807", "from 0 to 1048576"},
        {"fs.kvy.write.buffer.size", "2147483647", "from 1 to 1073741824"},
        {"fs.kvy.read.readahead.download.block.size.max", "2147483647", "from -2147483648 to 1073741824"},
    };
    for (const auto& line : lines) {
        const auto refused = cfgLoad(cfgWith({{line.key, line.value}}));
        ASSERT_FALSE(refused.ctx->isOk()) << line.key;
        EXPECT_EQ(*refused.ctx->getStatus()->message, std::string("Invalid configure item: \"") + line.key +
                                                          "\", value: " + line.value + ", expected a value " +
                                                          line.limit + ".");
    }
}

TEST(WdcStoreConfigTest, AliasGroupsTakeTheirLastPresentKey) {
    struct Case {
        std::map<std::string, std::string> values;
        std::string id, secret, token;
        int64_t poolMb;
    } cases[] = {
        {{}, "", "", "", 6144},
        {{{"fs.kvy.access.key", "a"}}, "a", "", "", 6144},
        {{{"fs.kvy.userinfo.secretId", "u"}, {"fs.kvy.access.key", "a"}}, "a", "", "", 6144},
        {{{"fs.kvy.access.key", "a"}, {"fs.wdo.accessKeyId", "k"}}, "k", "", "", 6144},
        {{{"fs.kvy.userinfo.secretKey", "s1"}, {"fs.kvy.session.token", "t1"}}, "", "s1", "t1", 6144},
        {{{"fs.kvy.secret.key", "s2"},
          {"fs.kvy.accessKeySecret", "s3"},
          {"fs.kvy.securityToken", "t2"},
          {"fs.kvy.session.token", "t1"}},
         "",
         "s3",
         "t2",
         6144},
        {{{"fs.kvy.memory.buffer.size.max.mb", "1"}}, "", "", "", 1},
        {{{"fs.kvy.memory.buffer.size.max.mb", "1"}, {"fs.kvy.memory.pool.size.max.mb", "2"}}, "", "", "", 2},
    };
    for (const auto& c : cases) {
        auto l = cfgLoad(cfgWith(c.values));
        ASSERT_TRUE(l.ctx->isOk());
        EXPECT_EQ(l.config->accessKeyId, c.id);
        EXPECT_EQ(l.config->accessKeySecret, c.secret);
        EXPECT_EQ(l.config->securityToken, c.token);
        EXPECT_EQ(l.config->memoryPoolSizeMaxMb, c.poolMb);
    }
}

TEST(WdcStoreConfigTest, TmpDataDirsSplitAtCommas) {
    struct Case {
        const char* value;
        std::vector<std::string> dirs;
    } cases[] = {
        {"/a, /b", {"/a", "/b"}},
        // No empty directory: a writer would stage its files in the working directory.
        {"/a,,/b", {"/a", "/b"}},
        {"/a,", {"/a"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        auto l = cfgLoad(cfgWith({{"fs.kvy.tmp.data.dirs", c.value}}));
        std::vector<std::string> got;
        const auto dirs = l.config->getTmpDataDirs();
        for (const auto& d : *dirs) got.push_back(*d);
        EXPECT_EQ(got, c.dirs) << c.value;
    }
    auto defaults = cfgLoad(kCfgEndpoint);
    ASSERT_EQ(defaults.config->getTmpDataDirs()->size(), 1u);
    EXPECT_EQ(*defaults.config->getTmpDataDirs()->at(0), "/tmp");
}

TEST(WdcStoreConfigTest, OptionHashMatchesItsReferenceValues) {
    EXPECT_EQ(WdoStoreConfig::hashText("abc"), 0x32d82bf8ed3dba39ULL);
    WdcStoreConfig empty;
    EXPECT_EQ(*empty.getCacheKey(), "URI:;HASH:0");
    WdcStoreConfig one;
    one.setString("a", "b");
    EXPECT_EQ(*one.getCacheKey(), "URI:;HASH:13725105205064500443");
}

TEST(WdcStoreConfigTest, CacheKeyKeepsTheTokenOut) {
    WdcStoreConfig config;
    config.storeUri = cfgText("kvy://b1/");
    config.setString("fs.kvy.endpoint", "e");
    config.loginUser = std::make_shared<WdoLoginUser>(cfgText("alice"), cfgText("SIMPLE"), cfgText("s3cr3t-token"));
    const std::string key = *config.getCacheKey();
    EXPECT_EQ(key.rfind("URI:kvy://b1/;USER:alice|method=SIMPLE|token=fp:", 0), 0u) << key;
    EXPECT_EQ(key.find("s3cr3t"), std::string::npos) << key;

    // The fingerprint still tells users with different tokens apart, and is stable.
    WdcStoreConfig other;
    other.storeUri = config.storeUri;
    other.setString("fs.kvy.endpoint", "e");
    other.loginUser = std::make_shared<WdoLoginUser>(cfgText("alice"), cfgText("SIMPLE"), cfgText("another"));
    EXPECT_NE(*other.getCacheKey(), key);
    EXPECT_EQ(*config.getCacheKey(), key);

    // Parts written only when present and non-empty.
    EXPECT_EQ(WdcStoreConfig::userIdentity(WdoLoginUser(cfgText("bob"))), "bob");
    EXPECT_EQ(WdcStoreConfig::userIdentity(WdoLoginUser(cfgText(""), cfgText("SIMPLE"), nullptr)), "|method=SIMPLE");
    WdcStoreConfig anonymous;
    anonymous.loginUser = std::make_shared<WdoLoginUser>(cfgText(""));
    EXPECT_EQ(*anonymous.getCacheKey(), "URI:;HASH:0");
}

// A setting that names a choice takes its names exactly, and a value written in a spelling
// that another one shadows is judged by the same rule: each refusal names the key as written.
TEST(WdcStoreConfigTest, ChoicesAndShadowedSpellingsAreJudged) {
    struct Case {
        std::map<std::string, std::string> values;
        std::string refusal;  // empty: loads
    };
    const Case cases[] = {
        {{{"fs.kvy.http.impl", "curl"}}, ""},
        {{{"fs.wdo.http.impl", "brpc"}, {"fs.kvy.http.impl", "coro"}}, ""},
        {{{"fs.wdo.http.impl", "CURL"}}, "\"fs.wdo.http.impl\", value: CURL, expected one of coro, curl, brpc."},
        {{{"fs.wdo.http.impl", "curl"}, {"fs.kvy.http.impl", "crul"}},
         "\"fs.kvy.http.impl\", value: crul, expected one of coro, curl, brpc."},
        {{{"fs.kvy.bucket.b1.retry.count", "1"}, {"fs.wdo.retry.count", "0x1"}},
         "\"fs.wdo.retry.count\", value: 0x1, expected a value from 0 to 2147483647."},
        {{{"fs.kvy.bucket.b1.signer.version", "2"}, {"fs.kvy.signer.version", "3"}},
         "\"fs.kvy.signer.version\", value: 3, expected one of 0, 1, 2, 4."},
        // Another bucket's spelling is that bucket's to judge (a warning), never this one's.
        {{{"fs.kvy.bucket.b2.http.impl", "crul"}}, ""},
        // An alias group's earlier key is a spelling too.
        {{{"fs.kvy.memory.pool.size.max.mb", "1"}, {"fs.kvy.memory.buffer.size.max.mb", "-1"}},
         "\"fs.kvy.memory.buffer.size.max.mb\", value: -1, expected a value from 0 to 1048576."},
    };
    for (const auto& c : cases) {
        auto l = cfgLoad(cfgWith(c.values));
        const auto message = l.ctx->getStatus()->message;
        EXPECT_EQ(l.ctx->isOk() || !message ? std::string() : *message,
                  c.refusal.empty() ? "" : "Invalid configure item: " + c.refusal)
            << ::testing::PrintToString(c.values);
    }
}

TEST(WdcStoreConfigTest, ListTypeTwoSelectsVersionTwo) {
    for (const auto& [value, type] : std::map<std::string, int>{{"2", 2}, {"0", 0}, {"3", 3}, {"-1", -1}}) {
        auto l = cfgLoad(cfgWith({{"fs.kvy.list.type", value}}));
        EXPECT_EQ(l.config->listType, type);
    }
}

TEST(WdcStoreConfigTest, DefaultProfileGivesTheControllerItsSettings) {
    auto l = cfgLoad(kCfgEndpoint);
    const std::unordered_map<std::string, std::string> expected = {
        {"version", "default"},
        {"fileName", "/d/f"},
        {"seekIgnoreRange", "2097152"},
        {"bufferSize", "1048576"},
        {"maxPrereadCnt", "48"},
        {"triggerThreshold", "4"},
        {"coldStart", "1"},
        {"minPrefetchSize", "1048576"},
        {"maxPrefetchSize", "268435456"},
        {"increaseRate", "2.000000"},
        {"decreaseRate", "4.000000"},
        {"minPrefetchDistance", "0"},
        {"triggerDistanceWrtPrefetchSize", "0.100000"},
        {"downloadSplits", "1"},
        {"minDownloadBlock", "1048576"},
        {"maxDownloadBlock", "4194304"},
        {"giveupPrefetchOnMemoryFull", "1"},
        {"avoidStampede", "unrecoverable"},
        {"cleanFullyAccessed", "1"},
        {"secondChanceCapacity", "16777216"},
        {"enableCleaner", "1"},
        {"idleTimeInSeconds", "120"},
    };
    EXPECT_EQ(l.config->getPrereadControllerOptions(cfgText("/d/f"), false), expected);
    auto columnar = expected;
    columnar["maxPrefetchSize"] = "67108864";
    columnar["maxDownloadBlock"] = "1048576";
    EXPECT_EQ(l.config->getPrereadControllerOptions(cfgText("/d/f"), true), columnar);
    EXPECT_FALSE(l.config->defaultProfile.preadEnable);
    EXPECT_TRUE(l.config->columnarProfile.preadEnable);
}

TEST(WdcStoreConfigTest, EachProfileFallsBackToItsOwnDefaults) {
    struct Case {
        std::string key, value;
        bool columnar;
        std::string entry, expected;
    } cases[] = {
        {"fs.kvy.read.buffer.size", "2097152", false, "bufferSize", "2097152"},
        {"fs.kvy.read.buffer.size", "2097152", true, "bufferSize", "1048576"},
        {"fs.kvy.read.readahead.prefetch.size.max", "1048576", false, "maxPrefetchSize", "1048576"},
        {"fs.kvy.read.readahead.prefetch.size.max", "1048576", true, "maxPrefetchSize", "67108864"},
        {"fs.kvy.read.profile.columnar.readahead.prefetch.size.max", "5", true, "maxPrefetchSize", "5"},
        {"fs.kvy.read.readahead.distance.min", "5", false, "minPrefetchDistance", "5"},
        {"fs.kvy.read.readahead.prefetch.increase.rate", "1.5", false, "increaseRate", "1.500000"},
        {"fs.kvy.read.readahead.cold.start", "false", false, "coldStart", "0"},
        {"fs.kvy.read.readahead.prefetcher.version", "fixed_block", false, "version", "fixed_block"},
        {"fs.kvy.bucket.b1.read.readahead.download.splits", "4", false, "downloadSplits", "4"},
        {"fs.kvy.bucket.b2.read.readahead.download.splits", "4", false, "downloadSplits", "1"},
    };
    for (const auto& c : cases) {
        auto l = cfgLoad(cfgWith({{c.key, c.value}}));
        ASSERT_TRUE(l.ctx->isOk()) << c.key;
        auto map = l.config->getPrereadControllerOptions(cfgText("/f"), c.columnar);
        EXPECT_EQ(map.size(), 22u);
        EXPECT_EQ(map[c.entry], c.expected) << c.key << " columnar=" << c.columnar;
    }
    auto off = cfgLoad(cfgWith({{"fs.kvy.read.profile.columnar.readahead.pread.enable", "false"}}));
    EXPECT_FALSE(off.config->columnarProfile.preadEnable);
    EXPECT_FALSE(off.config->defaultProfile.preadEnable);
}

}  // namespace
