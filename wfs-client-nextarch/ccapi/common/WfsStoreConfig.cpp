/*
 * Turns the flat key-value options of a request into the typed settings of one namespace or
 * bucket. loadFrom() lets loadScope() choose the key prefixes by scheme, copy the generic values,
 * register the key tables and parse them; it then reports keys of other scopes and keys that name
 * no setting. The tables hold setting names without a prefix, and find() tries the possible
 * spellings from the narrowest scope to the plain name, so the prefixes must be set before values
 * are read. Errors are left on ctx, while warnings only go to the log.
 */
#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <string_view>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomShownText.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoLoginUser.h"
#include "wirax-store/core/WdoOptionCheckers.h"
#include "wirax-store/core/WdoStrUtil.h"

namespace {

constexpr int32_t kDefaultCpus = WdoStoreConfig::kDefaultCpus;
constexpr int32_t kDefaultConcurrency = WdoStoreConfig::kDefaultConcurrency;

// A table row gives the setting's name without a prefix, the member that receives the value, the
// default and the check, with nullptr for no check. Strings have an alias of their own whose
// default is a const char*, so their rows hold plain literals.
template <typename T>
using KeyEntry = WdoConfigKey<WfsStoreConfig, T>;
using StringKeyEntry = WdoConfigKey<WfsStoreConfig, std::string, const char*>;

// The ranges of the time-out, interval and count settings. A time-out is at least 1 ms: no
// value of a setting may reach a transport as "no time-out". Where -1 is allowed it means
// "off" (no linger), never "wait for ever". The flush and refresh intervals take any
// negative value (no periodic flush or refresh) and a wait up to 2147483647 ms; the
// cleaner's minimum age and the server defaults' validity take any value (an age of 0 or
// less: one hour; a validity of 0 or less: never kept), none of which waits.
constexpr long long kInt32Max = std::numeric_limits<int32_t>::max();
constexpr auto kTimeout = WdoOptionCheckers::checkRange<int32_t, 1, kInt32Max>;
constexpr auto kAtLeastOne = WdoOptionCheckers::checkRange<int32_t, 1, kInt32Max>;
constexpr auto kAtLeastZero = WdoOptionCheckers::checkRange<int32_t, 0, kInt32Max>;
constexpr auto kOffOrAtLeastZero = WdoOptionCheckers::checkRange<int32_t, -1, kInt32Max>;
// The bounded counts and sizes: kThreads, kConnections, kBufferBytes, kPoolMb ...
using namespace WdoBoundChecks;
// An interval in ms: any negative value is "none", the rest is a wait a timer can take.
constexpr auto kInterval = WdoOptionCheckers::checkRange<int64_t, std::numeric_limits<int64_t>::min(), kInt32Max>;

const KeyEntry<bool> kBoolKeys[] = {
    {"rpc.client.connect.tcpnodelay", &WfsStoreConfig::rpcClientConnectTcpnodelay, true, nullptr},
    {"output.replace-datanode-on-failure", &WfsStoreConfig::outputReplaceDatanodeOnFailure, true, nullptr},
    {"second.level.domain.enable", &WfsStoreConfig::secondLevelDomainEnable, false, nullptr},
    {"https.enable", &WfsStoreConfig::httpsEnable, false, nullptr},
    {"secondary.second.level.domain.enable", &WfsStoreConfig::secondarySecondLevelDomainEnable, false, nullptr},
    {"secondary.https.enable", &WfsStoreConfig::secondaryHttpsEnable, false, nullptr},
    {"tmp.data.cleaner.enable", &WfsStoreConfig::tmpDataCleanerEnable, true, nullptr},
    {"read.only.enable", &WfsStoreConfig::readOnlyEnable, false, nullptr},
    {"checksum.crc64.enable", &WfsStoreConfig::checksumCrc64Enable, true, nullptr},
    {"checksum.md5.enable", &WfsStoreConfig::checksumMd5Enable, false, nullptr},
    {"delta.enable", &WfsStoreConfig::deltaEnable, false, nullptr},
    {"read.verify.checksum.enable", &WfsStoreConfig::readVerifyChecksumEnable, false, nullptr},
    {"async.enable", &WfsStoreConfig::asyncEnable, false, nullptr},
    {"array.block.enable", &WfsStoreConfig::arrayBlockEnable, false, nullptr},
    {"client.mode.enabled", &WfsStoreConfig::clientModeEnabled, true, nullptr},
    {"content.summary.servermode.enable", &WfsStoreConfig::contentSummaryServermodeEnable, true, nullptr},
    {"download.async.enable", &WfsStoreConfig::downloadAsyncEnable, true, nullptr},
    {"upload.async.enable", &WfsStoreConfig::uploadAsyncEnable, true, nullptr},
    {"upload.sendfile.enable", &WfsStoreConfig::uploadSendfileEnable, true, nullptr},
    {"metrics.file.enable", &WfsStoreConfig::metricsFileEnable, false, nullptr},
    {"metrics.file.clean.enable", &WfsStoreConfig::metricsFileCleanEnable, false, nullptr},
    {"metrics.file.pid.enable", &WfsStoreConfig::metricsFilePidEnable, false, nullptr},
    {"metrics.file.pid.append.enable", &WfsStoreConfig::metricsFilePidAppendEnable, false, nullptr},
    {"metrics.vlog.enable", &WfsStoreConfig::metricsVlogEnable, false, nullptr},
    {"metrics.summary.enable", &WfsStoreConfig::metricsSummaryEnable, true, nullptr},
    {"io.buffer.background.thread.enable", &WfsStoreConfig::ioBufferBackgroundThreadEnable, false, nullptr},
    {"test.nnbench.enable", &WfsStoreConfig::testNnbenchEnable, true, nullptr},
    {"test.nnbench.readFileAfterOpen", &WfsStoreConfig::testNnbenchReadFileAfterOpen, true, nullptr},
    {"read.init.getCrcFileStatus", &WfsStoreConfig::readInitGetCrcFileStatus, false, nullptr},
    {"read.profile.enable", &WfsStoreConfig::readProfileEnable, true, nullptr},
};

// Rows with checkRangeGE have a lower limit only, and rows with nullptr have no limit of their
// own. The chunk size must be a multiple of 512, so 1024 is accepted and 1000 is refused. The
// linger time-out is the one row here that admits -1; the other time-outs start at 1.
const KeyEntry<int32_t> kInt32Keys[] = {
    {"rpc.client.max.idle", &WfsStoreConfig::rpcClientMaxIdle, 10000, WdoOptionCheckers::checkRangeGE<int32_t, 1>},
    {"rpc.client.ping.interval", &WfsStoreConfig::rpcClientPingInterval, 10000, kAtLeastOne},
    {"rpc.client.connect.timeout", &WfsStoreConfig::rpcClientConnectTimeout, 600000, kTimeout},
    {"rpc.client.read.timeout", &WfsStoreConfig::rpcClientReadTimeout, 3600000, kTimeout},
    {"rpc.client.write.timeout", &WfsStoreConfig::rpcClientWriteTimeout, 3600000, kTimeout},
    {"rpc.client.socket.linger.timeout", &WfsStoreConfig::rpcClientSocketLingerTimeout, -1, kOffOrAtLeastZero},
    {"rpc.client.connect.retry", &WfsStoreConfig::rpcClientConnectRetry, 10,
     WdoOptionCheckers::checkRangeGE<int32_t, 1>},
    {"rpc.client.timeout", &WfsStoreConfig::rpcClientTimeout, 3600000, kTimeout},
    {"input.connect.timeout", &WfsStoreConfig::inputConnectTimeout, 600000, kTimeout},
    {"input.read.timeout", &WfsStoreConfig::inputReadTimeout, 3600000, kTimeout},
    {"input.write.timeout", &WfsStoreConfig::inputWriteTimeout, 3600000, kTimeout},
    {"prefetchsize", &WfsStoreConfig::prefetchsize, 10, WdoOptionCheckers::checkRangeGE<int32_t, 1>},
    {"input.read.getblockinfo.retry", &WfsStoreConfig::inputReadGetblockinfoRetry, 3,
     WdoOptionCheckers::checkRangeGE<int32_t, 1>},
    {"input.read.max.retry", &WfsStoreConfig::inputReadMaxRetry, 60, WdoOptionCheckers::checkRangeGE<int32_t, 1>},
    {"output.default.chunksize", &WfsStoreConfig::outputDefaultChunksize, 512,
     WdoOptionCheckers::checkMultipleOf<int32_t, 512>},
    {"output.default.packetsize", &WfsStoreConfig::outputDefaultPacketsize, 65536, nullptr},
    {"output.default.write.retry", &WfsStoreConfig::outputDefaultWriteRetry, 5,
     WdoOptionCheckers::checkRangeGE<int32_t, 1>},
    {"output.connect.timeout", &WfsStoreConfig::outputConnectTimeout, 600000, kTimeout},
    {"output.read.timeout", &WfsStoreConfig::outputReadTimeout, 3600000, kTimeout},
    {"output.write.timeout", &WfsStoreConfig::outputWriteTimeout, 3600000, kTimeout},
    {"output.close.timeout", &WfsStoreConfig::outputCloseTimeout, 3600000, kTimeout},
    {"output.packetpool.size", &WfsStoreConfig::outputPacketpoolSize, 64, nullptr},
    {"output.heartbeat.interval", &WfsStoreConfig::outputHeartbeatInterval, 10000, kAtLeastOne},
    {"client.failover.max.attempts", &WfsStoreConfig::clientFailoverMaxAttempts, 15,
     WdoOptionCheckers::checkRangeGE<int32_t, 0>},
    {"read.readahead.buffer.size", &WfsStoreConfig::readReadaheadBufferSize, 1048576, kBufferBytes},
    {"read.readahead.buffer.count", &WfsStoreConfig::readReadaheadBufferCount, 4, kAtLeastZero},
    // 0 turns metrics off, 1 and 2 dump the process's and each bucket's metrics, any other
    // value (negative ones too) every metric.
    {"metrics.level", &WfsStoreConfig::metricsLevel, 1, nullptr},
    {"metrics.file.interval.sec", &WfsStoreConfig::metricsFileIntervalSec, 15, kAtLeastOne},
    {"metrics.file.number", &WfsStoreConfig::metricsFileNumber, 16, kAtLeastOne},
    {"async.executor.number", &WfsStoreConfig::asyncExecutorNumber, kDefaultCpus, kThreads},
    {"download.async.concurrency", &WfsStoreConfig::downloadAsyncConcurrency, kDefaultConcurrency, kTasksInFlight},
    {"upload.async.concurrency", &WfsStoreConfig::uploadAsyncConcurrency, kDefaultConcurrency, kTasksInFlight},
    {"upload.max.pending.tasks.per.stream", &WfsStoreConfig::uploadMaxPendingTasksPerStream, 10, kPendingTasks},
    {"upload.thread.concurrency", &WfsStoreConfig::uploadThreadConcurrency, kDefaultConcurrency, kThreads},
    // A queue size takes any value: 0 runs each task on the thread that gives it, a negative
    // one leaves the queue unbounded.
    {"upload.queue.size", &WfsStoreConfig::uploadQueueSize, kDefaultConcurrency, nullptr},
    {"download.thread.concurrency", &WfsStoreConfig::downloadThreadConcurrency, kDefaultConcurrency, kThreads},
    {"download.queue.size", &WfsStoreConfig::downloadQueueSize, kDefaultConcurrency, nullptr},
    {"vectored.read.min.seek.size", &WfsStoreConfig::vectoredReadMinSeekSize, 16384, nullptr},
    {"vectored.read.max.merged.size", &WfsStoreConfig::vectoredReadMaxMergedSize, 2097152, kMergedBytes},
    {"max.connections.per.host", &WfsStoreConfig::maxConnectionsPerHost, 100, kConnections},
    {"retry.count", &WfsStoreConfig::retryCount, 5, kAtLeastZero},
    {"retry.interval.millisecond", &WfsStoreConfig::retryIntervalMillisecond, 500, kAtLeastZero},
    {"timeout.millisecond", &WfsStoreConfig::timeoutMillisecond, 31000, kTimeout},
    {"io.timeout.millisecond", &WfsStoreConfig::ioTimeoutMillisecond, 91000, kTimeout},
    {"connection.timeout.millisecond", &WfsStoreConfig::connectionTimeoutMillisecond, 3100, kTimeout},
    {"idle.timeout.millisecond", &WfsStoreConfig::idleTimeoutMillisecond, 31000, kTimeout},
    {"tmp.data.cleaner.min.hour", &WfsStoreConfig::tmpDataCleanerMinHour, 24, nullptr},
    {"secondary.max.connections.per.host", &WfsStoreConfig::secondaryMaxConnectionsPerHost, 100, kConnections},
    {"secondary.retry.count", &WfsStoreConfig::secondaryRetryCount, 5, kAtLeastZero},
    {"secondary.retry.interval.millisecond", &WfsStoreConfig::secondaryRetryIntervalMillisecond, 500, kAtLeastZero},
    {"secondary.timeout.millisecond", &WfsStoreConfig::secondaryTimeoutMillisecond, 31000, kTimeout},
    {"secondary.connection.timeout.millisecond", &WfsStoreConfig::secondaryConnectionTimeoutMillisecond, 3100,
     kTimeout},
    {"secondary.idle.timeout.millisecond", &WfsStoreConfig::secondaryIdleTimeoutMillisecond, 31000, kTimeout},
    {"rpc.thread.concurrency", &WfsStoreConfig::rpcThreadConcurrency, kDefaultConcurrency, kThreads},
    // 0 and 4 sign with version 4, 1 with version 1.
    {"signer.version", &WfsStoreConfig::signerVersion, 0, WdoOptionCheckers::checkOneOf<int32_t, 0, 1, 4>},
    {"io.buffer.background.interval.milliseconds", &WfsStoreConfig::ioBufferBackgroundIntervalMilliseconds, 5000,
     kAtLeastOne},
    {"io.buffer.shrink.interval.milliseconds", &WfsStoreConfig::ioBufferShrinkIntervalMilliseconds, 10000, kAtLeastOne},
    {"io.buffer.acquire.wait.interval.milliseconds", &WfsStoreConfig::ioBufferAcquireWaitIntervalMilliseconds, 1000,
     kAtLeastZero},
    {"io.buffer.acquire.wait.total.milliseconds", &WfsStoreConfig::ioBufferAcquireWaitTotalMilliseconds, 90000,
     kAtLeastZero},
};

// The default block size 67108864 is 64 MiB. The two memory size limits are given in MB, 6144
// being 6 GiB, and getMemoryPoolSizeMb() decides which of them counts. Intervals are stored in 64
// bits, but their check stops at the largest int32_t.
const KeyEntry<int64_t> kInt64Keys[] = {
    {"default.blocksize", &WfsStoreConfig::defaultBlocksize, 67108864, WdoOptionCheckers::checkRangeGE<int64_t, 512>},
    {"flush.interval.millisecond", &WfsStoreConfig::flushIntervalMillisecond, -1, kInterval},
    {"randomwrite.sync.interval.millisecond", &WfsStoreConfig::randomwriteSyncIntervalMillisecond, 0, kInterval},
    {"memory.buffer.size.max.mb", &WfsStoreConfig::memoryBufferSizeMaxMb, 6144, kPoolMb},
    {"memory.pool.size.max.mb", &WfsStoreConfig::memoryPoolSizeMaxMb, 6144, kPoolMb},
    {"server-defaults.validity.period.ms", &WfsStoreConfig::serverDefaultsValidityPeriodMs, 3600000, nullptr},
    {"metrics.file.json.size", &WfsStoreConfig::metricsFileJsonSize, 2097152, kMetricsJsonBytes},
    {"metrics.dynamic.label.size", &WfsStoreConfig::metricsDynamicLabelSize, 100000, kMetricsSeries},
    {"metrics.summary.window.seconds", &WfsStoreConfig::metricsSummaryWindowSeconds, 60,
     (WdoOptionCheckers::checkRange<int64_t, 1, kInt32Max>)},
    {"append.threshold.size", &WfsStoreConfig::appendThresholdSize, 0, WdoOptionCheckers::checkRangeGE<int64_t, 0>},
    {"flush.merge.threshold.size", &WfsStoreConfig::flushMergeThresholdSize, 1048576,
     WdoOptionCheckers::checkRangeGE<int64_t, 0>},
};

const KeyEntry<double> kDoubleKeys[] = {
    {"memory.buffer.size.watermark", &WfsStoreConfig::memoryBufferSizeWatermark, 0.3, nullptr},
    {"memory.io.buffer.size.max.ratio", &WfsStoreConfig::memoryIoBufferSizeMaxRatio, 0.8, nullptr},
    {"memory.io.buffer.size.min.ratio", &WfsStoreConfig::memoryIoBufferSizeMinRatio, 0.3, nullptr},
};

// Only the two HTTP implementation settings are checked here; the others are taken as written, and
// their readers have to cope with unexpected text. For example, an unknown
// "client.file.backend.type.default" is not refused at load time but counts as LOCAL in
// getDefaultFileBackendType().
const StringKeyEntry kStringKeys[] = {
    {"hadoop.security.authentication", &WfsStoreConfig::hadoopSecurityAuthentication, "simple", nullptr},
    {"hadoop.security.kerberos.ticket.cache.path", &WfsStoreConfig::hadoopSecurityKerberosTicketCachePath, "", nullptr},
    {"client.log.severity", &WfsStoreConfig::clientLogSeverity, "INFO", nullptr},
    {"client.file.backend.type.default", &WfsStoreConfig::clientFileBackendTypeDefault, "CLOUD", nullptr},
    {"tmp.data.dirs", &WfsStoreConfig::tmpDataDirs, "/tmp/", nullptr},
    {"io.buffer.evict.policy", &WfsStoreConfig::ioBufferEvictPolicy, "default", nullptr},
    {"endpoint", &WfsStoreConfig::endpoint, "", nullptr},
    {"http-address", &WfsStoreConfig::httpAddress, "", nullptr},
    {"data.endpoint", &WfsStoreConfig::dataEndpoint, "", nullptr},
    {"accessKeyId", &WfsStoreConfig::accessKeyId, "", nullptr},
    {"accessKeySecret", &WfsStoreConfig::accessKeySecret, "", nullptr},
    {"securityToken", &WfsStoreConfig::securityToken, "", nullptr},
    {"provider.endpoint", &WfsStoreConfig::providerEndpoint, "", nullptr},
    {"provider.format", &WfsStoreConfig::providerFormat, "JSON", nullptr},
    {"data.accessKeyId", &WfsStoreConfig::dataAccessKeyId, "", nullptr},
    {"data.accessKeySecret", &WfsStoreConfig::dataAccessKeySecret, "", nullptr},
    {"data.securityToken", &WfsStoreConfig::dataSecurityToken, "", nullptr},
    {"data.provider.endpoint", &WfsStoreConfig::dataProviderEndpoint, "", nullptr},
    {"data.provider.format", &WfsStoreConfig::dataProviderFormat, "JSON", nullptr},
    {"user.agent.module", &WfsStoreConfig::userAgentModule, "", nullptr},
    {"user.agent.features", &WfsStoreConfig::userAgentFeatures, "", nullptr},
    {"user.agent.extended", &WfsStoreConfig::userAgentExtended, "", nullptr},
    {"http.impl", &WfsStoreConfig::httpImpl, "coro", WdoOptionCheckers::checkHttpImpl},
    {"serviceCode", &WfsStoreConfig::serviceCode, "", nullptr},
    {"region", &WfsStoreConfig::region, "", nullptr},
    {"secondary.endpoint", &WfsStoreConfig::secondaryEndpoint, "", nullptr},
    {"secondary.accessKeyId", &WfsStoreConfig::secondaryAccessKeyId, "", nullptr},
    {"secondary.accessKeySecret", &WfsStoreConfig::secondaryAccessKeySecret, "", nullptr},
    {"secondary.securityToken", &WfsStoreConfig::secondarySecurityToken, "", nullptr},
    {"secondary.provider.endpoint", &WfsStoreConfig::secondaryProviderEndpoint, "", nullptr},
    {"secondary.provider.format", &WfsStoreConfig::secondaryProviderFormat, "", nullptr},
    {"secondary.http.impl", &WfsStoreConfig::secondaryHttpImpl, "coro", WdoOptionCheckers::checkHttpImpl},
    {"user", &WfsStoreConfig::user, "defaultUser", nullptr},
    {"client.address", &WfsStoreConfig::clientAddress, "localhost", nullptr},
    {"checksum.combine.mode", &WfsStoreConfig::checksumCombineMode, "COMPOSITE_CRC", nullptr},
    {"metrics.file.dir", &WfsStoreConfig::metricsFileDir, "/tmp/metrics", nullptr},
    {"metrics.file.conf.dir", &WfsStoreConfig::metricsFileConfDir, "/tmp/metrics-conf", nullptr},
    {"metrics.process.name", &WfsStoreConfig::metricsProcessName, "", nullptr},
    {"test.nnbench.operation", &WfsStoreConfig::testNnbenchOperation, "", nullptr},
};

}  // namespace

// generic may be null, or this very object, in which case the values already held are used. The
// reports on other scopes and on unknown keys are made even when the load has failed, since they
// do not depend on the parsed fields.
void WfsStoreConfig::loadFrom(std::shared_ptr<WdoHandleCtx> ctx, const std::shared_ptr<WdoStoreConfig>& generic,
                              const std::shared_ptr<std::string>& scheme, const std::shared_ptr<std::string>& name) {
    // Refused before anything is changed: an empty name would give a scoped prefix such as
    // "fs.tqr.namespace.." with no scope between the dots.
    if (!name || name->empty()) {
        ctx->setError(WdoCode::InvalidArgument, "namespace or bucket is empty");
        return;
    }
    // Has to come first, because it sets the roots, the prefixes and name_ that the steps below
    // read.
    loadScope(ctx, generic, scheme, *name);
    // Another namespace's or bucket's keys are checked by the rule of their own scope, by a
    // configuration loaded for that scope, and only reported here, in either spelling.
    const auto check = [&scheme](const std::string& scope, const std::string& key, const std::string& value) {
        // The key is judged alone, in a configuration that holds nothing else and with a handle
        // context of its own, so a bad value for another scope yields a message but does not fail
        // this request. Calling loadScope() instead of loadFrom() keeps the nested load to parsing
        // and checking, without a second round of warnings.
        auto alone = std::make_shared<WdoStoreConfig>();
        alone->setString(key, value);
        auto checked = std::make_shared<WdoHandleCtx>();
        WfsStoreConfig other;
        other.loadScope(checked, alone, scheme, scope);
        const auto message = checked->getStatus()->message;
        // An empty string means no complaint; a failure that carries no message counts as that
        // too, as there would be nothing to report.
        return checked->isOk() || !message ? std::string() : *message;
    };
    warnOtherScopes(scopeRoot_, scopedPrefix_, check);
    // The bare root is set for the tqr scheme only. An empty root is a prefix of every key and so
    // could not single out another scope's keys.
    if (!bareScopeRoot_.empty()) {
        warnOtherScopes(bareScopeRoot_, bareScopedPrefix_, check);
    }
    // Left out after a failed load, so it cannot replace the load's own error on ctx.
    if (ctx->isOk()) {
        checkShadowedSpellings(ctx, name_, check);
    }
    warnUnknownKeys();
}

// Lists the names under which a setting can be given, narrowest first. For the key "retry.count"
// in namespace ns1 these are "fs.tqr.namespace.ns1.retry.count", "namespace.ns1.retry.count",
// "fs.tqr.retry.count", "tqr.retry.count", "fs.wdo.retry.count" and "retry.count"; a bucket has no
// bare scoped form and gets five. The order must stay that of find(), which decides which spelling
// wins.
std::vector<std::string> WfsStoreConfig::spellingsOf(const std::string& key) const {
    std::vector<std::string> forms{scopedPrefix_ + key};
    if (!bareScopedPrefix_.empty()) {
        forms.push_back(bareScopedPrefix_ + key);
    }
    forms.insert(forms.end(), {schemePrefix_ + key, bareScheme_ + "." + key, generalPrefix_ + key, key});
    return forms;
}

// Judges a key by its text alone, whatever scheme this configuration is loaded for. The prefix
// decides which set of settings applies, and the rest of the key must be in that set or have one
// of the open-ended forms accepted by isSetting.
bool WfsStoreConfig::isKnownKey(const std::string& key) {
    using Names = std::set<std::string, std::less<>>;
    // The namespace store's settings, and the keys read beside them: a bucket key a command
    // copies from the bucket's own scope, and the trust file of the curl transport. Only the
    // namespace store reads "fs.tqr." keys: the object store is given its "fs.kvy." and
    // "fs.wdo." keys alone, so an object store setting under "fs.tqr." names no setting.
    static const Names kNamespaceSettings = [] {
        // Starts with the names that no table holds and adds those of the tables. The
        // configuration made here is configured but not loaded, as only its descriptors' keys are
        // wanted. The transparent std::less<> of the set lets it be searched with a
        // std::string_view, without building a string for each lookup.
        Names names{"marshvault.enable", "https.ca.file", "access.key", "secret.key", "session.token"};
        WfsStoreConfig own;
        own.configure();
        for (const auto& descriptor : own.getDescriptors()) names.insert(descriptor->key);
        return names;
    }();
    // Both stores' settings: "fs.kvy." keys are the namespace store's too on a kvy:// path.
    static const Names kAllSettings = [] {
        Names names = kNamespaceSettings;
        for (const auto& name : WdcStoreConfig::settingKeys()) names.insert(name);
        return names;
    }();
    struct Prefix {
        const char* text;
        bool scoped;  // a scope name (which may hold dots) comes before the setting
        const Names* settings;
    };
    // Scope roots before the prefixes they start with.
    static const Prefix kPrefixes[] = {{"fs.tqr.namespace.", true, &kNamespaceSettings},
                                       // "fs.tqr.bucket.<namespace>." holds the keys a command
                                       // copies over the scheme's own.
                                       {"fs.tqr.bucket.", true, &kAllSettings},
                                       {"fs.kvy.bucket.", true, &kAllSettings},
                                       {"fs.tqr.", false, &kNamespaceSettings},
                                       {"fs.kvy.", false, &kAllSettings},
                                       {"fs.wdo.", false, &kAllSettings}};
    for (const auto& prefix : kPrefixes) {
        // The first prefix that matches decides alone. If "fs.tqr." were tried before
        // "fs.tqr.namespace.", the key "fs.tqr.namespace.ns1.retry.count" would be looked up as
        // "namespace.ns1.retry.count" and reported as unknown.
        if (!key.starts_with(prefix.text)) continue;
        // ".timeout" has 8 characters, so the size test asks for at least one character of an
        // operation name in front of it: "open.timeout" passes and a bare ".timeout" does not.
        const auto isSetting = [&prefix](std::string_view rest) {
            // "<op>.timeout" keys name any request type; "WDO_"/"WFS_" keys are per-call options.
            return prefix.settings->contains(rest) || (rest.ends_with(".timeout") && rest.size() > 8) ||
                   rest.starts_with("WDO_") || rest.starts_with("WFS_");
        };
        const size_t from = std::string_view(prefix.text).size();
        if (!prefix.scoped) return isSetting(std::string_view(key).substr(from));
        // Any way of reading the key as scope and setting will do.
        for (size_t dot = key.find('.', from); dot != std::string::npos; dot = key.find('.', dot + 1)) {
            // In "fs.tqr.namespace.my.ns.retry.count" the first dot leaves "ns.retry.count", which
            // is no setting, and the second leaves "retry.count", which is one, so the scope is
            // taken to be "my.ns".
            if (isSetting(std::string_view(key).substr(dot + 1))) return true;
        }
        // Also reached when no dot follows the scope, as in "fs.kvy.bucket.b": such a key names a
        // scope but no setting.
        return false;
    }
    return true;  // not under the tool's prefixes: another component's, or a [client] key without one
}

// Only logs, so a mistyped or outdated key does not stop a request. The message shows the key but
// not its value, because the value under a misspelt key may be a secret such as an access key.
void WfsStoreConfig::warnUnknownKeys() {
    for (const auto& [key, value] : getAll()) {
        if (!repeatsAnotherSpelling(key) && !isKnownKey(key)) {
            LOG(WARNING) << "Unknown configure item: \"" << WcomShownText::shownWord(key)
                         << "\" names no setting; it is not used.";
        }
    }
}

// True for a key that lies under one of the scope roots but belongs to a different namespace or
// bucket than the one loaded here. checkOperationTimeouts() uses it to leave such keys alone.
bool WfsStoreConfig::isOtherScopeKey(const std::string& key) const {
    // A namespace store never refuses a bucket's key either: buckets are the object store's,
    // whose configuration judges its own and reports the others'.
    static const std::string kRoots[] = {"fs.tqr.namespace.", "namespace.", "fs.kvy.bucket."};
    for (const auto& root : kRoots) {
        // isOtherScope() is given only the full form of this scope's prefix. For namespace ns1 the
        // key "namespace.ns1.open.timeout" does not start with "fs.tqr.namespace.ns1.", so the
        // second test has to recognise it as this scope's own. The test for an empty prefix comes
        // first because every key starts with an empty string, and for a bucket no key would then
        // count as another scope's.
        if (isOtherScope(key, root, scopedPrefix_) &&
            (bareScopedPrefix_.empty() || !key.starts_with(bareScopedPrefix_))) {
            return true;
        }
    }
    return false;
}

// Loads the settings for exactly one scope, without any warnings; loadFrom() uses it for the
// request's own scope and for trying out a key of another one. The order matters: the prefixes are
// set first because find() builds its candidate names from them, and the values and tables must be
// in place before load() runs.
void WfsStoreConfig::loadScope(const std::shared_ptr<WdoHandleCtx>& ctx, const std::shared_ptr<WdoStoreConfig>& generic,
                               const std::shared_ptr<std::string>& scheme, const std::string& name) {
    name_ = name;
    // rfind() with position 0 can match only at the start, so this is a prefix test: "tqr" and any
    // longer scheme that begins with it count as a namespace. Every other scheme, and a null one,
    // is handled as a bucket.
    if (scheme && scheme->rfind("tqr", 0) == 0) {
        bareScheme_ = "tqr";
        schemePrefix_ = "fs.tqr.";
        scopeRoot_ = "fs.tqr.namespace.";
        bareScopeRoot_ = "namespace.";
        bareScopedPrefix_ = bareScopeRoot_ + name_ + ".";
    } else {
        bareScheme_ = "kvy";
        schemePrefix_ = "fs.kvy.";
        scopeRoot_ = "fs.kvy.bucket.";
        // Cleared explicitly, so an object that was loaded for a namespace before does not go on
        // accepting the bare spellings of that namespace.
        bareScopeRoot_.clear();
        bareScopedPrefix_.clear();
    }
    scopedPrefix_ = scopeRoot_ + name_ + ".";
    generalPrefix_ = "fs.wdo.";
    // The values are replaced, not merged, and the spellings noted for them go along. When generic
    // is this object, both are already in place.
    if (generic && generic.get() != this) {
        getAll() = generic->getAll();
        setSpellings(generic->getSpellings());
    }
    configure();
    // ctx is a const reference, so load() gets a pointer variable of its own. Both point to the
    // same handle context, which is why ctx can be asked for the outcome afterwards.
    auto loading = ctx;
    load(loading);
    // An error from the load stays the one reported; the time-out keys are looked at only when
    // there is none.
    if (ctx->isOk()) {
        checkOperationTimeouts(ctx);
    }
}

// "<op>.timeout" keys are in no key table: whatever operation a key names, in whichever
// form, it must be -1 (unset) or a time-out of at least 1 ms, so that no value reaches a
// request as "no time-out". Keys that end like a key of this store's tables or of the
// object store's (which copies "fs.kvy" and "fs.wdo" keys) are those tables' to check;
// another namespace's or bucket's keys are its own (see loadFrom), in every spelling.
void WfsStoreConfig::checkOperationTimeouts(const std::shared_ptr<WdoHandleCtx>& ctx) {
    static constexpr std::string_view kSuffix = ".timeout";
    // Collected once from the descriptors of both stores, for instance "rpc.client.timeout" and
    // "input.read.timeout". A name such as "timeout.millisecond" does not end in the suffix and is
    // not needed here.
    static const std::vector<std::string> tableKeys = [] {
        std::vector<std::string> keys;
        WfsStoreConfig own;
        own.configure();
        WdcStoreConfig objects;
        objects.configure();
        for (const auto* config : {static_cast<const WdoOptions*>(&own), static_cast<const WdoOptions*>(&objects)}) {
            for (const auto& descriptor : config->getDescriptors()) {
                if (descriptor->key.ends_with(kSuffix)) keys.push_back(descriptor->key);
            }
        }
        return keys;
    }();
    for (const auto& [key, value] : getAll()) {
        if (!key.ends_with(kSuffix) || isOtherScopeKey(key) || repeatsAnotherSpelling(key)) {
            continue;
        }
        // Comparing the end of the key covers every spelling without stripping prefixes. The name
        // must be the whole key or follow a dot: "fs.tqr.rpc.client.timeout" matches
        // "rpc.client.timeout", but "fs.tqr.xrpc.client.timeout" does not match that name. The
        // size comparison comes first, since for equal sizes there is no character in front to
        // look at. The init capture is there because key is a structured binding, which some
        // compilers do not let a lambda capture directly.
        const bool tableKey = std::any_of(tableKeys.begin(), tableKeys.end(), [&key = key](const std::string& name) {
            return key.ends_with(name) && (key.size() == name.size() || key[key.size() - name.size() - 1] == '.');
        });
        if (tableKey) {
            continue;
        }
        // Parsed with a context of its own, so that a failed conversion ends in the message below
        // and not in an error of toInt32() on ctx. "-1" and "30000" pass, while "0" and "-5" are
        // numbers but still refused.
        auto parsed = std::make_shared<WdoHandleCtx>();
        const int32_t timeout = toInt32(parsed, value.c_str());
        if (parsed->isOk() && (timeout == -1 || timeout >= 1)) {
            continue;
        }
        ctx->setError(WdoCode::OptionParseError,
                      std::make_shared<std::string>("Invalid configure item: \"" + key + "\", value: " + value +
                                                    ", expected -1 (unset) or a value from 1 to 2147483647."));
        // Stops at the first bad key it meets; others are not reported in the same run.
        return;
    }
}

// Looks a setting up under its possible spellings and returns the narrowest one present, or end().
// With "fs.tqr.namespace.ns1.retry.count" set to 3 and "retry.count" set to 9, find("retry.count")
// gives the entry with 3 in namespace ns1. Only the presence of a key counts, not its value, so an
// empty value in a narrow scope still hides a wider one. A key passed with its prefix already on
// is found by the plain lookup at the end.
WdoOptions::ValueMap::iterator WfsStoreConfig::find(const std::string& key) {
    auto& values = getAll();
    if (values.empty()) {
        return values.end();
    }
    // Reads are frequent (every typed read of every request's options): build the candidate
    // names in one per-thread buffer instead of allocating five strings.
    thread_local std::string candidate;
    const std::string* prefixes[] = {&scopedPrefix_, &bareScopedPrefix_, &schemePrefix_, &bareScheme_, &generalPrefix_};
    for (const std::string* prefix : prefixes) {
        // With an empty prefix the candidate would be the plain key, which would then win over the
        // scheme-wide spellings that come before it.
        if (prefix->empty()) {
            continue;
        }
        candidate.assign(*prefix);
        // Compares addresses, not text: bareScheme_ is the one entry of the list stored without
        // its trailing dot.
        if (prefix == &bareScheme_) {
            candidate.push_back('.');
        }
        candidate.append(key);
        auto it = values.find(candidate);
        if (it != values.end()) {
            return it;
        }
    }
    return values.find(key);
}

// Registers every table with the base class, and must run before load(). isKnownKey() and
// checkOperationTimeouts() also call it on temporary objects to learn the setting names, so a new
// table has to be added here; otherwise its keys would be reported as naming no setting.
void WfsStoreConfig::configure() {
    setupKeys(kBoolKeys);
    setupKeys(kInt32Keys);
    setupKeys(kInt64Keys);
    setupKeys(kDoubleKeys);
    setupKeys(kStringKeys);
    // The two prefetcher profiles go through the same setup and differ in their name, empty or
    // "columnar", and in their defaults. getPrereadControllerOptions() later picks one of them for
    // each file.
    setupPrefetcherOptions(prefetcherOptions, "", WdoPrefetcherProfile::defaults());
    setupPrefetcherOptions(columnarPrefetcherOptions, "columnar", WdoPrefetcherProfile::columnarDefaults());
}

void WfsStoreConfig::setupPrefetcherOptions(PrefetcherOptions& options, const std::string& name,
                                            const PrefetcherOptions& defaults) {
    WdoPrefetcherProfile::setup(*this, options, name, defaults);
}

std::unordered_map<std::string, std::string> WfsStoreConfig::getPrereadControllerOptions(
    const std::shared_ptr<std::string>& fileName, bool columnar) const {
    return (columnar ? columnarPrefetcherOptions : prefetcherOptions).controllerOptions(fileName);
}

// Joins the store URI, the user and a hash of the options, in the form
// "URI:<uri>;USER:<user>;HASH:<number>". A missing URI leaves its part empty, while a missing or
// empty user drops the USER part altogether. The hash is taken of the value map and not of the
// typed members, so changing a member after loading leaves the key as it was.
std::shared_ptr<std::string> WfsStoreConfig::getCacheKey() {
    std::string key = "URI:";
    if (storeUri) {
        key += *storeUri;
    }
    if (loginUser && loginUser->userName && !loginUser->userName->empty()) {
        key += ";USER:" + *loginUser->userName;
    }
    key += ";HASH:" + std::to_string(hashOptions(getAll()));
    return std::make_shared<std::string>(std::move(key));
}

// Gives the time-out in milliseconds for one operation, from the first "<op>.timeout" entry that
// holds a value of at least 1. In namespace ns1, for example, -1 under
// "fs.tqr.namespace.ns1.open.timeout" and 5000 under "fs.wdo.open.timeout" give 5000 if no other
// form is set. A null op is treated as an empty name.
int32_t WfsStoreConfig::getOperationTimeout(const std::shared_ptr<std::string>& op) {
    const std::string k = (op ? *op : std::string()) + ".timeout";
    const std::string forms[] = {scopedPrefix_ + k,  bareScopedPrefix_.empty() ? k : bareScopedPrefix_ + k,
                                 schemePrefix_ + k,  bareScheme_ + "." + k,
                                 generalPrefix_ + k, k};
    // Each form is looked up as written (not through find, which would try the scoped form
    // again first), so a form that is unset, -1 or no number lets the next one speak.
    auto& values = getAll();
    for (const auto& form : forms) {
        auto it = values.find(form);
        if (it == values.end()) {
            continue;
        }
        // Made anew for each form, because an error left by one form would make isOk() fail for
        // the next.
        std::shared_ptr<WdoHandleCtx> probe = std::make_shared<WdoHandleCtx>();
        const int32_t value = toInt32(probe, it->second.c_str());
        if (probe->isOk() && value >= 1) {
            return value;
        }
    }
    // Three minutes for this one operation when no key of its own applies. Since it comes before
    // the general fallback, "timeout.millisecond" has no effect on getContentSummary; only a
    // "getContentSummary.timeout" key changes it.
    if (op && *op == "getContentSummary") {
        return 180000;
    }
    return timeoutMillisecond;
}

// The setting is a comma-separated list. An empty one gives an empty list and not a null pointer,
// so the caller can loop over the result either way.
std::shared_ptr<std::vector<std::shared_ptr<std::string>>> WfsStoreConfig::getTmpDataDirs() const {
    if (tmpDataDirs.empty()) {
        return std::make_shared<std::vector<std::shared_ptr<std::string>>>();
    }
    return WdoStrUtil::splitString(tmpDataDirs, ",");
}

// The comparison is exact and case-sensitive: "cloud" or any unknown word gives LOCAL.
WfsBackendType WfsStoreConfig::getDefaultFileBackendType() const {
    return clientFileBackendTypeDefault == "CLOUD" ? WfsBackendType::CLOUD : WfsBackendType::LOCAL;
}

// An explicitly given pool size wins over an explicitly given buffer size, and the pool's default
// applies when neither is given. With only the buffer size set to 2048 the result is 2048; with
// the pool size at 4096 beside it, 4096; with neither, 6144. contains() is asked because the
// members alone cannot show whether a value was given or is the default, which is the same for
// both.
int64_t WfsStoreConfig::getMemoryPoolSizeMb() {
    if (contains("memory.pool.size.max.mb")) {
        return memoryPoolSizeMaxMb;
    }
    if (contains("memory.buffer.size.max.mb")) {
        return memoryBufferSizeMaxMb;
    }
    return memoryPoolSizeMaxMb;
}
