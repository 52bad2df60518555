#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"

#include <openssl/rand.h>

#include <array>
#include <cstdio>
#include <limits>
#include <mutex>

#include "wfs-common-nextarch/core/util/WfsObjUtils.h"
#include "wirax-cloud/core/io/WdcMagicCommitPaths.h"
#include "wirax-cloud/core/io/WdcObjectWriters.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoLoginUser.h"
#include "wirax-store/core/WdoOptionCheckers.h"
#include "wirax-store/core/WdoStrUtil.h"

namespace {

constexpr int32_t kDefaultCpus = WdoStoreConfig::kDefaultCpus;
constexpr int32_t kDefaultConcurrency = WdoStoreConfig::kDefaultConcurrency;

template <typename T>
using Key = WdoConfigKey<WdcStoreConfig, T>;

// The ranges of the time-out, interval and count settings. A time-out is at least 1 ms: no
// value of a setting may reach a transport as "no time-out". The flush interval takes any
// negative value (no periodic flush), 0 (a flush after every write) or a wait up to
// 2147483647 ms, and the cleaner's minimum age any up to the 32 bits the cleaner takes (0
// or less: one hour): none waits.
constexpr long long kInt32Max = std::numeric_limits<int32_t>::max();
constexpr auto kTimeout = WdoOptionCheckers::checkRange<int32_t, 1, kInt32Max>;
constexpr auto kAtLeastOne = WdoOptionCheckers::checkRange<int32_t, 1, kInt32Max>;
constexpr auto kAtLeastZero = WdoOptionCheckers::checkRange<int32_t, 0, kInt32Max>;
constexpr auto kLongAtLeastOne = WdoOptionCheckers::checkRange<int64_t, 1, kInt32Max>;
constexpr auto kLongUpTo32Bits = WdoOptionCheckers::checkRange<int64_t, std::numeric_limits<int64_t>::min(), kInt32Max>;
// The bounded counts and sizes: kThreads, kConnections, kBufferBytes, kPoolMb ...
using namespace WdoBoundChecks;
using StringKey = WdoConfigKey<WdcStoreConfig, std::string, const char*>;

// Registration order matters: loading stops at the first setting a checker refuses (a
// range below, or the endpoint check), and every setting registered after it keeps its
// initial value.
const Key<bool> kBoolKeys[] = {
    {"https.enable", &WdcStoreConfig::httpsEnable, false},
    {"second.level.domain.enable", &WdcStoreConfig::secondLevelDomainEnable, false},
    {"flush.enable", &WdcStoreConfig::flushEnable, false},
    {"fuse.flush.enable", &WdcStoreConfig::fuseFlushEnable, false},
    {"fuse.setfacl.enable", &WdcStoreConfig::fuseSetfaclEnable, false},
    {"append.enable", &WdcStoreConfig::appendEnable, false},
    {"async.enable", &WdcStoreConfig::asyncEnable, false},
    {"tmp.data.cleaner.enable", &WdcStoreConfig::tmpDataCleanerEnable, true},
    {"checksum.crc64.enable", &WdcStoreConfig::checksumCrc64Enable, true},
    {"checksum.md5.enable", &WdcStoreConfig::checksumMd5Enable, false},
    {"magic.commit.enable", &WdcStoreConfig::magicCommitEnable, WdcMagicCommitPaths::ENABLED_BY_DEFAULT},
    {"magic.inmem.tracker.enable", &WdcStoreConfig::magicInmemTrackerEnable, false},
    {"array.block.enable", &WdcStoreConfig::arrayBlockEnable, false},
    {"download.async.enable", &WdcStoreConfig::downloadAsyncEnable, true},
    {"upload.async.enable", &WdcStoreConfig::uploadAsyncEnable, true},
    {"upload.sendfile.enable", &WdcStoreConfig::uploadSendfileEnable, true},
    {"metrics.file.enable", &WdcStoreConfig::metricsFileEnable, false},
    {"metrics.file.clean.enable", &WdcStoreConfig::metricsFileCleanEnable, false},
    {"metrics.file.pid.enable", &WdcStoreConfig::metricsFilePidEnable, false},
    {"metrics.file.pid.append.enable", &WdcStoreConfig::metricsFilePidAppendEnable, false},
    {"metrics.vlog.enable", &WdcStoreConfig::metricsVlogEnable, false},
    {"metrics.summary.enable", &WdcStoreConfig::metricsSummaryEnable, true},
    {"io.buffer.background.thread.enable", &WdcStoreConfig::ioBufferBackgroundThreadEnable, false},
    {"read.profile.enable", &WdcStoreConfig::readProfileEnable, true},
};

const Key<int32_t> kInt32Keys[] = {
    {"max.connections.per.host", &WdcStoreConfig::maxConnectionsPerHost, 100, kConnections},
    {"retry.count", &WdcStoreConfig::retryCount, 5, kAtLeastZero},
    {"retry.interval.millisecond", &WdcStoreConfig::retryIntervalMillisecond, 500, kAtLeastZero},
    {"timeout.millisecond", &WdcStoreConfig::timeoutMillisecond, 30000, kTimeout},
    {"io.timeout.millisecond", &WdcStoreConfig::ioTimeoutMillisecond, 90000, kTimeout},
    {"connection.timeout.millisecond", &WdcStoreConfig::connectionTimeoutMillisecond, 3000, kTimeout},
    {"idle.timeout.millisecond", &WdcStoreConfig::idleTimeoutMillisecond, 30000, kTimeout},
    {"read.readahead.buffer.count", &WdcStoreConfig::readReadaheadBufferCount, 16, kAtLeastZero},
    {"read.readahead.buffer.size", &WdcStoreConfig::readReadaheadBufferSize, 1048576, kBufferBytes},
    {"async.executor.number", &WdcStoreConfig::asyncExecutorNumber, kDefaultCpus, kThreads},
    {"download.async.concurrency", &WdcStoreConfig::downloadAsyncConcurrency, kDefaultConcurrency, kTasksInFlight},
    {"upload.async.concurrency", &WdcStoreConfig::uploadAsyncConcurrency, kDefaultConcurrency, kTasksInFlight},
    {"download.thread.concurrency", &WdcStoreConfig::downloadThreadConcurrency, kDefaultConcurrency, kThreads},
    // A queue size takes any value: 0 runs each task on the thread that gives it, a negative
    // one leaves the queue unbounded.
    {"download.queue.size", &WdcStoreConfig::downloadQueueSize, kDefaultConcurrency},
    {"upload.max.pending.tasks.per.stream", &WdcStoreConfig::uploadMaxPendingTasksPerStream, 10, kPendingTasks},
    {"upload.thread.concurrency", &WdcStoreConfig::uploadThreadConcurrency, kDefaultConcurrency, kThreads},
    {"upload.queue.size", &WdcStoreConfig::uploadQueueSize, kDefaultConcurrency},
    {"vectored.read.min.seek.size", &WdcStoreConfig::vectoredReadMinSeekSize, 16384},
    {"vectored.read.max.merged.size", &WdcStoreConfig::vectoredReadMaxMergedSize, 2097152, kMergedBytes},
    {"write.buffer.size", &WdcStoreConfig::writeBufferSize, 1048576, kBufferBytes},
    {"rpc.thread.concurrency", &WdcStoreConfig::rpcThreadConcurrency, kDefaultConcurrency, kThreads},
    // A listing version: 2 selects version 2, any other value (negative ones too) version 1.
    {"list.type", &WdcStoreConfig::listType, 1},
    // 0 and 4 sign with version 4, 1 with the Kvy version 1, 2 with the S3 version 2.
    {"signer.version", &WdcStoreConfig::signerVersion, 0, WdoOptionCheckers::checkOneOf<int32_t, 0, 1, 2, 4>},
    // 0 turns metrics off, 1 and 2 dump the process's and each bucket's metrics, any other
    // value (negative ones too) every metric.
    {"metrics.level", &WdcStoreConfig::metricsLevel, 1},
    {"metrics.file.interval.sec", &WdcStoreConfig::metricsFileIntervalSec, 15, kAtLeastOne},
    {"metrics.file.number", &WdcStoreConfig::metricsFileNumber, 16, kAtLeastOne},
    {"io.buffer.background.interval.milliseconds", &WdcStoreConfig::ioBufferBackgroundIntervalMilliseconds, 5000,
     kAtLeastOne},
    {"io.buffer.shrink.interval.milliseconds", &WdcStoreConfig::ioBufferShrinkIntervalMilliseconds, 10000, kAtLeastOne},
    {"io.buffer.acquire.wait.interval.milliseconds", &WdcStoreConfig::ioBufferAcquireWaitIntervalMilliseconds, 1000,
     kAtLeastZero},
    {"io.buffer.acquire.wait.total.milliseconds", &WdcStoreConfig::ioBufferAcquireWaitTotalMilliseconds, 90000,
     kAtLeastZero},
};

const Key<int64_t> kInt64Keys[] = {
    // Alias group: "memory.buffer.size.max.mb" first, "memory.pool.size.max.mb" wins.
    {"memory.pool.size.max.mb", &WdcStoreConfig::memoryPoolSizeMaxMb, 6144, kPoolMb},
    {"tmp.data.cleaner.min.hour", &WdcStoreConfig::tmpDataCleanerMinHour, 24, kLongUpTo32Bits},
    // Any negative value: no periodic flush.
    {"flush.interval.millisecond", &WdcStoreConfig::flushIntervalMillisecond, -1, kLongUpTo32Bits},
    // One part of an upload, in MiB: what one part of a multipart upload may hold.
    {"blocklet.size.mb", &WdcStoreConfig::blockletSizeMb, 8,
     WdoOptionCheckers::checkRange<int64_t, 1, WdcCommonWriter::kMaxBlockletSizeMb>},
    // The wide-table lock's requests get half of it as their deadline, which must be 1 ms
    // or more.
    {"atomic.rename.timeout", &WdcStoreConfig::atomicRenameTimeout, 100000,
     WdoOptionCheckers::checkRange<int64_t, 2, kInt32Max>},
    {"metrics.file.json.size", &WdcStoreConfig::metricsFileJsonSize, 2097152, kMetricsJsonBytes},
    {"metrics.dynamic.label.size", &WdcStoreConfig::metricsDynamicLabelSize, 100000, kMetricsSeries},
    {"metrics.summary.window.seconds", &WdcStoreConfig::metricsSummaryWindowSeconds, 60, kLongAtLeastOne},
};

const Key<double> kDoubleKeys[] = {
    {"memory.buffer.size.watermark", &WdcStoreConfig::memoryBufferSizeWatermark, 0.3},
    {"memory.io.buffer.size.max.ratio", &WdcStoreConfig::memoryIoBufferSizeMaxRatio, 0.8},
    {"memory.io.buffer.size.min.ratio", &WdcStoreConfig::memoryIoBufferSizeMinRatio, 0.3},
};

// The endpoint is the one checked setting; a failure there stops loading, so the settings
// after it keep their initial values.
const StringKey kStringKeys[] = {
    {"io.buffer.evict.policy", &WdcStoreConfig::ioBufferEvictPolicy, "default"},
    {"tmp.data.dirs", &WdcStoreConfig::tmpDataDirs, "/tmp"},
    {"endpoint", &WdcStoreConfig::endpoint, "", WdoOptionCheckers::checkStringEmpty},
    {"second.level.domain.signed.endpoint", &WdcStoreConfig::secondLevelDomainSignedEndpoint, ""},
    {"region", &WdcStoreConfig::region, ""},
    // The three credential alias groups, each answered by its last key (see find).
    {"accessKeyId", &WdcStoreConfig::accessKeyId, ""},
    {"accessKeySecret", &WdcStoreConfig::accessKeySecret, ""},
    {"securityToken", &WdcStoreConfig::securityToken, ""},
    {"user.agent.module", &WdcStoreConfig::userAgentModule, ""},
    {"user.agent.features", &WdcStoreConfig::userAgentFeatures, ""},
    {"user.agent.extended", &WdcStoreConfig::userAgentExtended, ""},
    {"provider.endpoint", &WdcStoreConfig::providerEndpoint, ""},
    {"provider.format", &WdcStoreConfig::providerFormat, ""},
    {"flush.staging.path", &WdcStoreConfig::flushStagingPath, ""},
    {"http.impl", &WdcStoreConfig::httpImpl, "coro", WdoOptionCheckers::checkHttpImpl},
    {"atomic.rename.type", &WdcStoreConfig::atomicRenameType, "KVY"},
    {"atomic.rename.qbx.endpoint", &WdcStoreConfig::atomicRenameQbxEndpoint, ""},
    {"atomic.rename.qbx.tableName", &WdcStoreConfig::atomicRenameQbxTableName, ""},
    {"proxy.source", &WdcStoreConfig::proxySource, ""},
    {"proxy.services", &WdcStoreConfig::proxyServices, ""},
    {"metrics.file.dir", &WdcStoreConfig::metricsFileDir, "/tmp/metrics"},
    {"metrics.file.conf.dir", &WdcStoreConfig::metricsFileConfDir, "/tmp/metrics-conf"},
    {"metrics.process.name", &WdcStoreConfig::metricsProcessName, ""},
};

// Alias groups, earliest key first: a later key that is present wins. The member is bound
// to the group's last key, whose lookup walks the group from the end.
struct AliasGroup {
    const char* keys[3];
};
const AliasGroup kAliasGroups[] = {
    {{"userinfo.secretId", "access.key", "accessKeyId"}},
    {{"userinfo.secretKey", "secret.key", "accessKeySecret"}},
    {{"session.token", "securityToken", nullptr}},
    {{"memory.buffer.size.max.mb", "memory.pool.size.max.mb", nullptr}},
};

const AliasGroup* aliasGroupOf(const std::string& key) {
    for (const auto& group : kAliasGroups) {
        const char* last = group.keys[2] ? group.keys[2] : group.keys[1];
        if (key == last) {
            return &group;
        }
    }
    return nullptr;
}

// The per-process key of the token fingerprint: random, never written anywhere.
const std::shared_ptr<std::string>& fingerprintKey() {
    static const std::shared_ptr<std::string> key = [] {
        std::array<unsigned char, 32> bytes{};
        if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
            // Without randomness a fixed key still keeps the token out of the identity.
            bytes.fill(0x5c);
        }
        return std::make_shared<std::string>(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }();
    return key;
}

bool present(const std::shared_ptr<std::string>& text) { return text && !text->empty(); }

}  // namespace

void WdcStoreConfig::loadFrom(std::shared_ptr<WdoHandleCtx> ctx, const std::shared_ptr<WdoStoreConfig>& base,
                              const std::shared_ptr<std::string>& scheme, const std::shared_ptr<std::string>& bucket) {
    if (!present(scheme)) {
        ctx->setError(WdoCode::InvalidArgument, "scheme is empty");
        return;
    }
    scheme_ = *scheme;
    if (!present(bucket)) {
        ctx->setError(WdoCode::InvalidArgument, "bucket is empty");
        return;
    }
    loadScope(ctx, base, *bucket);
    if (ctx->isOk()) {
        // A spelling find() passes over is judged by a configuration of this bucket that holds
        // it alone; the stand-in endpoint keeps the one required setting from speaking for it.
        checkShadowedSpellings(ctx, *bucket,
                               [this](const std::string& scope, const std::string& key, const std::string& value) {
                                   auto alone = std::make_shared<WdoStoreConfig>();
                                   if (!key.ends_with("endpoint")) {
                                       alone->setString(bucketPrefix_ + "endpoint", "endpoint");
                                   }
                                   alone->setString(key, value);
                                   auto checked = std::make_shared<WdoHandleCtx>();
                                   WdcStoreConfig other;
                                   other.scheme_ = scheme_;
                                   other.loadScope(checked, alone, scope);
                                   const auto message = checked->getStatus()->message;
                                   return checked->isOk() || !message ? std::string() : *message;
                               });
    }
    // Another bucket's keys are checked by the rule of their own bucket, by a configuration
    // loaded for it, and only reported here. The stand-in endpoint keeps the one required
    // setting from speaking for a key that is fine.
    warnOtherScopes(schemePrefix_ + "bucket.", bucketPrefix_,
                    [this](const std::string& scope, const std::string& key, const std::string& value) {
                        auto alone = std::make_shared<WdoStoreConfig>();
                        alone->setString(commonPrefix_ + "endpoint", "endpoint");
                        alone->setString(key, value);
                        auto checked = std::make_shared<WdoHandleCtx>();
                        WdcStoreConfig other;
                        other.scheme_ = scheme_;
                        other.loadScope(checked, alone, scope);
                        const auto message = checked->getStatus()->message;
                        return checked->isOk() || !message ? std::string() : *message;
                    });
}

void WdcStoreConfig::loadScope(std::shared_ptr<WdoHandleCtx> ctx, const std::shared_ptr<WdoStoreConfig>& base,
                               const std::string& bucket) {
    bucket_ = bucket;
    schemePrefix_.clear();
    for (const char* flavour : {"kvy", "s3", "cos", "obs"}) {
        if (scheme_.rfind(flavour, 0) == 0) {
            schemePrefix_ = std::string("fs.") + flavour + ".";
            break;
        }
    }
    bucketPrefix_ = schemePrefix_ + "bucket." + bucket_ + ".";
    commonPrefix_ = "fs.wdo.";
    if (base && base.get() != this) {
        getAll() = base->getAll();
    }
    configure();
    load(ctx);
}

WdoOptions::ValueMap::iterator WdcStoreConfig::findPrefixed(const std::string& key) {
    auto& values = getAll();
    // Every typed read of every request goes through here: one per-thread buffer instead
    // of three new strings.
    thread_local std::string candidate;
    candidate.assign(bucketPrefix_).append(key);
    auto it = values.find(candidate);
    if (it != values.end()) {
        return it;
    }
    candidate.assign(commonPrefix_).append(key);
    it = values.find(candidate);
    if (it != values.end()) {
        return it;
    }
    candidate.assign(schemePrefix_).append(key);
    return values.find(candidate);
}

WdoOptions::ValueMap::iterator WdcStoreConfig::find(const std::string& key) {
    auto& values = getAll();
    if (values.empty()) {
        return values.end();
    }
    if (const AliasGroup* group = aliasGroupOf(key)) {
        for (int i = 2; i >= 0; --i) {
            if (!group->keys[i]) {
                continue;
            }
            auto it = findPrefixed(group->keys[i]);
            if (it != values.end()) {
                return it;
            }
        }
        return values.end();
    }
    return findPrefixed(key);
}

std::vector<std::string> WdcStoreConfig::spellingsOf(const std::string& key) const {
    std::vector<std::string> forms;
    const auto add = [&](const std::string& name) {
        forms.insert(forms.end(), {bucketPrefix_ + name, commonPrefix_ + name, schemePrefix_ + name});
    };
    if (const AliasGroup* group = aliasGroupOf(key)) {
        for (int i = 2; i >= 0; --i) {
            if (group->keys[i]) add(group->keys[i]);
        }
    } else {
        add(key);
    }
    return forms;
}

const std::vector<std::string>& WdcStoreConfig::settingKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> names;
        WdcStoreConfig tables;
        tables.configure();
        for (const auto& descriptor : tables.getDescriptors()) names.push_back(descriptor->key);
        for (const auto& group : kAliasGroups) {
            for (const char* name : group.keys) {
                if (name) names.emplace_back(name);
            }
        }
        return names;
    }();
    return keys;
}

void WdcStoreConfig::configure() {
    setupKeys(kBoolKeys);
    setupKeys(kInt32Keys);
    setupKeys(kInt64Keys);
    setupKeys(kDoubleKeys);
    setupKeys(kStringKeys);
    setupPrefetcherOptions(defaultProfile, "", WdoPrefetcherProfile::defaults());
    setupPrefetcherOptions(columnarProfile, "columnar", WdoPrefetcherProfile::columnarDefaults());
}

void WdcStoreConfig::setupPrefetcherOptions(PrefetcherOptions& profile, const std::string& name,
                                            const PrefetcherOptions& defaults) {
    WdoPrefetcherProfile::setup(*this, profile, name, defaults);
}

std::unordered_map<std::string, std::string> WdcStoreConfig::getPrereadControllerOptions(
    const std::shared_ptr<std::string>& path, bool columnar) const {
    return (columnar ? columnarProfile : defaultProfile).controllerOptions(path);
}

std::string WdcStoreConfig::userIdentity(const WdoLoginUser& user) {
    std::string text;
    if (present(user.userName)) {
        text += *user.userName;
    }
    if (present(user.method)) {
        text += "|method=" + *user.method;
    }
    if (present(user.token)) {
        // Every store look-up builds the identity: keep the last fingerprint per thread
        // rather than one MAC per look-up.
        thread_local std::string lastToken;
        thread_local std::string lastFingerprint;
        if (lastFingerprint.empty() || lastToken != *user.token) {
            auto mac = WfsObjUtils::HMAC_SHA256_HEX(user.token, fingerprintKey(), false);
            lastToken = *user.token;
            lastFingerprint = "fp:" + (mac ? mac->substr(0, 32) : std::string());
        }
        text += "|token=" + lastFingerprint;
    }
    return text;
}

std::shared_ptr<std::string> WdcStoreConfig::getCacheKey() {
    std::string key = "URI:";
    if (storeUri) {
        key += *storeUri;
    }
    if (loginUser) {
        const std::string user = userIdentity(*loginUser);
        if (!user.empty()) {
            key += ";USER:" + user;
        }
    }
    key += ";HASH:" + std::to_string(hashOptions(getAll()));
    return std::make_shared<std::string>(std::move(key));
}

std::shared_ptr<std::vector<std::shared_ptr<std::string>>> WdcStoreConfig::getTmpDataDirs() const {
    if (tmpDataDirs.empty()) {
        return std::make_shared<std::vector<std::shared_ptr<std::string>>>();
    }
    return WdoStrUtil::splitString(tmpDataDirs, ",");
}
