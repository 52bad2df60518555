#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "wfs-common-nextarch/ccapi/WfsDeltaBlock_generated.h"
#include "wirax-store/core/WdoPrefetcherProfile.h"
#include "wirax-store/core/WdoStoreConfig.h"

class WdoHandleCtx;

// The configuration of the file-system store: 142 typed settings plus two read-ahead
// profiles of 21 settings each, each bound to one member. Keys are relative: every read
// tries, in this order, the bucket- or namespace-scoped form, the scheme form, the bare
// scheme form, "fs.wdo." and the plain key (find). Filled once by loadFrom on the thread
// that starts the store; afterwards every member and reader may be used from any thread.
class WfsStoreConfig : public WdoStoreConfig {
public:
    // One read-ahead profile: the settings of one preread controller.
    using PrefetcherOptions = WdoPrefetcherProfile;

    WfsStoreConfig() = default;
    ~WfsStoreConfig() override = default;

    // Fixes the key prefixes for the scheme and the bucket or namespace name, copies the
    // generic configuration's keys, registers every setting and loads them. An empty name
    // fails with 4120 "namespace or bucket is empty" and changes nothing; a value that does
    // not parse or that a checker refuses (a time-out, interval or count outside its range,
    // "<op>.timeout" included) leaves 1008 in ctx, with a message that names the key. A key
    // scoped to another namespace or bucket is checked by the same rule as this one's; a
    // refused one is logged as a warning naming it, and never fails this load. A setting
    // written in several spellings is read from the first of spellingsOf, and a refused
    // value in any other of them fails the load as well, naming it. A key under the tool's
    // prefixes that names no setting (isKnownKey) is logged as a warning naming it.
    void loadFrom(std::shared_ptr<WdoHandleCtx> ctx, const std::shared_ptr<WdoStoreConfig>& generic,
                  const std::shared_ptr<std::string>& scheme, const std::shared_ptr<std::string>& name);

    ValueMap::iterator find(const std::string& key) override;
    std::vector<std::string> spellingsOf(const std::string& key) const override;
    void configure() override;
    const char* type() override { return "WfsStore"; }
    // Whether `key`, written under "fs.tqr.", "fs.kvy." or "fs.wdo." (scoped to a namespace or
    // bucket or not), names a setting of a store that reads keys under that prefix: this
    // store's under "fs.tqr.", this store's or the object store's under the other two.
    static bool isKnownKey(const std::string& key);
    // "URI:" uri [";USER:" name] ";HASH:" 64-bit hash of every configured key and value.
    std::shared_ptr<std::string> getCacheKey() override;

    // The time-out of one request type: "<op>.timeout" in any lookup form (-1 counts as
    // unset; loadFrom refuses any other value below 1 and any text that is no number), else
    // 180000 for "getContentSummary", else "timeout.millisecond".
    int32_t getOperationTimeout(const std::shared_ptr<std::string>& op);
    std::shared_ptr<std::vector<std::shared_ptr<std::string>>> getTmpDataDirs() const;
    WfsBackendType getDefaultFileBackendType() const;

    // Registers the 21 keys of one profile: "read." + suffix, or "read.profile." + name +
    // "." + suffix for a named profile.
    void setupPrefetcherOptions(PrefetcherOptions& options, const std::string& name, const PrefetcherOptions& defaults);
    // The read-ahead controller's settings from the columnar or the base profile.
    std::unordered_map<std::string, std::string> getPrereadControllerOptions(
        const std::shared_ptr<std::string>& fileName, bool columnar) const;

    const std::string& getName() const { return name_; }
    const std::string& getBareScheme() const { return bareScheme_; }
    const std::string& getSchemePrefix() const { return schemePrefix_; }
    const std::string& getScopedPrefix() const { return scopedPrefix_; }
    const std::string& getGeneralPrefix() const { return generalPrefix_; }

    // The settings. "memory.buffer.size.max.mb" and "memory.pool.size.max.mb" each have a
    // member of their own; getMemoryPoolSizeMb() says which one the pool takes.
    bool rpcClientConnectTcpnodelay{};                    // "rpc.client.connect.tcpnodelay"
    bool outputReplaceDatanodeOnFailure{};                // "output.replace-datanode-on-failure"
    bool secondLevelDomainEnable{};                       // "second.level.domain.enable"
    bool httpsEnable{};                                   // "https.enable"
    bool secondarySecondLevelDomainEnable{};              // "secondary.second.level.domain.enable"
    bool secondaryHttpsEnable{};                          // "secondary.https.enable"
    bool tmpDataCleanerEnable{};                          // "tmp.data.cleaner.enable"
    bool readOnlyEnable{};                                // "read.only.enable"
    bool checksumCrc64Enable{};                           // "checksum.crc64.enable"
    bool checksumMd5Enable{};                             // "checksum.md5.enable"
    bool deltaEnable{};                                   // "delta.enable"
    bool readVerifyChecksumEnable{};                      // "read.verify.checksum.enable"
    bool asyncEnable{};                                   // "async.enable"
    bool arrayBlockEnable{};                              // "array.block.enable"
    bool clientModeEnabled{};                             // "client.mode.enabled"
    bool contentSummaryServermodeEnable{};                // "content.summary.servermode.enable"
    bool downloadAsyncEnable{};                           // "download.async.enable"
    bool uploadAsyncEnable{};                             // "upload.async.enable"
    bool uploadSendfileEnable{};                          // "upload.sendfile.enable"
    bool metricsFileEnable{};                             // "metrics.file.enable"
    bool metricsFileCleanEnable{};                        // "metrics.file.clean.enable"
    bool metricsFilePidEnable{};                          // "metrics.file.pid.enable"
    bool metricsFilePidAppendEnable{};                    // "metrics.file.pid.append.enable"
    bool metricsVlogEnable{};                             // "metrics.vlog.enable"
    bool metricsSummaryEnable{};                          // "metrics.summary.enable"
    bool ioBufferBackgroundThreadEnable{};                // "io.buffer.background.thread.enable"
    bool testNnbenchEnable{};                             // "test.nnbench.enable"
    bool testNnbenchReadFileAfterOpen{};                  // "test.nnbench.readFileAfterOpen"
    bool readInitGetCrcFileStatus{};                      // "read.init.getCrcFileStatus"
    bool readProfileEnable{};                             // "read.profile.enable"
    int32_t rpcClientMaxIdle{};                           // "rpc.client.max.idle"
    int32_t rpcClientPingInterval{};                      // "rpc.client.ping.interval"
    int32_t rpcClientConnectTimeout{};                    // "rpc.client.connect.timeout"
    int32_t rpcClientReadTimeout{};                       // "rpc.client.read.timeout"
    int32_t rpcClientWriteTimeout{};                      // "rpc.client.write.timeout"
    int32_t rpcClientSocketLingerTimeout{};               // "rpc.client.socket.linger.timeout"
    int32_t rpcClientConnectRetry{};                      // "rpc.client.connect.retry"
    int32_t rpcClientTimeout{};                           // "rpc.client.timeout"
    int32_t inputConnectTimeout{};                        // "input.connect.timeout"
    int32_t inputReadTimeout{};                           // "input.read.timeout"
    int32_t inputWriteTimeout{};                          // "input.write.timeout"
    int32_t prefetchsize{};                               // "prefetchsize"
    int32_t inputReadGetblockinfoRetry{};                 // "input.read.getblockinfo.retry"
    int32_t inputReadMaxRetry{};                          // "input.read.max.retry"
    int32_t outputDefaultChunksize{};                     // "output.default.chunksize"
    int32_t outputDefaultPacketsize{};                    // "output.default.packetsize"
    int32_t outputDefaultWriteRetry{};                    // "output.default.write.retry"
    int32_t outputConnectTimeout{};                       // "output.connect.timeout"
    int32_t outputReadTimeout{};                          // "output.read.timeout"
    int32_t outputWriteTimeout{};                         // "output.write.timeout"
    int32_t outputCloseTimeout{};                         // "output.close.timeout"
    int32_t outputPacketpoolSize{};                       // "output.packetpool.size"
    int32_t outputHeartbeatInterval{};                    // "output.heartbeat.interval"
    int32_t clientFailoverMaxAttempts{};                  // "client.failover.max.attempts"
    int32_t readReadaheadBufferSize{};                    // "read.readahead.buffer.size"
    int32_t readReadaheadBufferCount{};                   // "read.readahead.buffer.count"
    int32_t metricsLevel{};                               // "metrics.level"
    int32_t metricsFileIntervalSec{};                     // "metrics.file.interval.sec"
    int32_t metricsFileNumber{};                          // "metrics.file.number"
    int32_t asyncExecutorNumber{};                        // "async.executor.number"
    int32_t downloadAsyncConcurrency{};                   // "download.async.concurrency"
    int32_t uploadAsyncConcurrency{};                     // "upload.async.concurrency"
    int32_t uploadMaxPendingTasksPerStream{};             // "upload.max.pending.tasks.per.stream"
    int32_t uploadThreadConcurrency{};                    // "upload.thread.concurrency"
    int32_t uploadQueueSize{};                            // "upload.queue.size"
    int32_t downloadThreadConcurrency{};                  // "download.thread.concurrency"
    int32_t downloadQueueSize{};                          // "download.queue.size"
    int32_t vectoredReadMinSeekSize{};                    // "vectored.read.min.seek.size"
    int32_t vectoredReadMaxMergedSize{};                  // "vectored.read.max.merged.size"
    int32_t maxConnectionsPerHost{};                      // "max.connections.per.host"
    int32_t retryCount{};                                 // "retry.count"
    int32_t retryIntervalMillisecond{};                   // "retry.interval.millisecond"
    int32_t timeoutMillisecond{};                         // "timeout.millisecond"
    int32_t ioTimeoutMillisecond{};                       // "io.timeout.millisecond"
    int32_t connectionTimeoutMillisecond{};               // "connection.timeout.millisecond"
    int32_t idleTimeoutMillisecond{};                     // "idle.timeout.millisecond"
    int32_t tmpDataCleanerMinHour{};                      // "tmp.data.cleaner.min.hour"
    int32_t secondaryMaxConnectionsPerHost{};             // "secondary.max.connections.per.host"
    int32_t secondaryRetryCount{};                        // "secondary.retry.count"
    int32_t secondaryRetryIntervalMillisecond{};          // "secondary.retry.interval.millisecond"
    int32_t secondaryTimeoutMillisecond{};                // "secondary.timeout.millisecond"
    int32_t secondaryConnectionTimeoutMillisecond{};      // "secondary.connection.timeout.millisecond"
    int32_t secondaryIdleTimeoutMillisecond{};            // "secondary.idle.timeout.millisecond"
    int64_t flushIntervalMillisecond{};                   // "flush.interval.millisecond"
    int32_t rpcThreadConcurrency{};                       // "rpc.thread.concurrency"
    int32_t signerVersion{};                              // "signer.version"
    int32_t ioBufferBackgroundIntervalMilliseconds{};     // "io.buffer.background.interval.milliseconds"
    int32_t ioBufferShrinkIntervalMilliseconds{};         // "io.buffer.shrink.interval.milliseconds"
    int32_t ioBufferAcquireWaitIntervalMilliseconds{};    // "io.buffer.acquire.wait.interval.milliseconds"
    int32_t ioBufferAcquireWaitTotalMilliseconds{};       // "io.buffer.acquire.wait.total.milliseconds"
    int64_t defaultBlocksize{};                           // "default.blocksize"
    int64_t randomwriteSyncIntervalMillisecond{};         // "randomwrite.sync.interval.millisecond"
    int64_t memoryBufferSizeMaxMb{};                      // "memory.buffer.size.max.mb"
    int64_t memoryPoolSizeMaxMb{};                        // "memory.pool.size.max.mb"
    int64_t serverDefaultsValidityPeriodMs{};             // "server-defaults.validity.period.ms"
    int64_t metricsFileJsonSize{};                        // "metrics.file.json.size"
    int64_t metricsDynamicLabelSize{};                    // "metrics.dynamic.label.size"
    int64_t metricsSummaryWindowSeconds{};                // "metrics.summary.window.seconds"
    int64_t appendThresholdSize{};                        // "append.threshold.size"
    int64_t flushMergeThresholdSize{};                    // "flush.merge.threshold.size"
    double memoryBufferSizeWatermark{};                   // "memory.buffer.size.watermark"
    double memoryIoBufferSizeMaxRatio{};                  // "memory.io.buffer.size.max.ratio"
    double memoryIoBufferSizeMinRatio{};                  // "memory.io.buffer.size.min.ratio"
    std::string hadoopSecurityAuthentication{};           // "hadoop.security.authentication"
    std::string hadoopSecurityKerberosTicketCachePath{};  // "hadoop.security.kerberos.ticket.cache.path"
    std::string clientLogSeverity{};                      // "client.log.severity"
    std::string clientFileBackendTypeDefault{};           // "client.file.backend.type.default"
    std::string tmpDataDirs{};                            // "tmp.data.dirs"
    std::string ioBufferEvictPolicy{};                    // "io.buffer.evict.policy"
    std::string endpoint{};                               // "endpoint"
    std::string httpAddress{};                            // "http-address"
    std::string dataEndpoint{};                           // "data.endpoint"
    std::string accessKeyId{};                            // "accessKeyId"
    std::string accessKeySecret{};                        // "accessKeySecret"
    std::string securityToken{};                          // "securityToken"
    std::string providerEndpoint{};                       // "provider.endpoint"
    std::string providerFormat{};                         // "provider.format"
    std::string dataAccessKeyId{};                        // "data.accessKeyId"
    std::string dataAccessKeySecret{};                    // "data.accessKeySecret"
    std::string dataSecurityToken{};                      // "data.securityToken"
    std::string dataProviderEndpoint{};                   // "data.provider.endpoint"
    std::string dataProviderFormat{};                     // "data.provider.format"
    std::string userAgentModule{};                        // "user.agent.module"
    std::string userAgentFeatures{};                      // "user.agent.features"
    std::string userAgentExtended{};                      // "user.agent.extended"
    std::string httpImpl{};                               // "http.impl"
    std::string serviceCode{};                            // "serviceCode"
    std::string region{};                                 // "region"
    std::string secondaryEndpoint{};                      // "secondary.endpoint"
    std::string secondaryAccessKeyId{};                   // "secondary.accessKeyId"
    std::string secondaryAccessKeySecret{};               // "secondary.accessKeySecret"
    std::string secondarySecurityToken{};                 // "secondary.securityToken"
    std::string secondaryProviderEndpoint{};              // "secondary.provider.endpoint"
    std::string secondaryProviderFormat{};                // "secondary.provider.format"
    std::string secondaryHttpImpl{};                      // "secondary.http.impl"
    std::string user{};                                   // "user"
    std::string clientAddress{};                          // "client.address"
    std::string checksumCombineMode{};                    // "checksum.combine.mode"
    std::string metricsFileDir{};                         // "metrics.file.dir"
    std::string metricsFileConfDir{};                     // "metrics.file.conf.dir"
    std::string metricsProcessName{};                     // "metrics.process.name"
    std::string testNnbenchOperation{};                   // "test.nnbench.operation"

    PrefetcherOptions prefetcherOptions;          // the base profile
    PrefetcherOptions columnarPrefetcherOptions;  // the "columnar" profile

    // The memory-pool size in MiB: "memory.pool.size.max.mb" when it is set, else
    // "memory.buffer.size.max.mb" when that is set, else 6144.
    int64_t getMemoryPoolSizeMb();

private:
    // loadFrom for the scope `name` without the check of other scopes' keys.
    void loadScope(const std::shared_ptr<WdoHandleCtx>& ctx, const std::shared_ptr<WdoStoreConfig>& generic,
                   const std::shared_ptr<std::string>& scheme, const std::string& name);
    void checkOperationTimeouts(const std::shared_ptr<WdoHandleCtx>& ctx);
    // Whether `key` belongs to another namespace or bucket, in any spelling.
    bool isOtherScopeKey(const std::string& key) const;
    // Logs a warning for each key under the tool's prefixes that names no setting.
    void warnUnknownKeys();

    std::string name_;
    std::string scopeRoot_;  // "fs.tqr.namespace." or "fs.kvy.bucket."
    // A namespace's keys may be written without "fs.tqr." too: "namespace." and
    // "namespace.<name>."; empty for a bucket.
    std::string bareScopeRoot_;
    std::string bareScopedPrefix_;

    std::string bareScheme_;
    std::string schemePrefix_;
    std::string scopedPrefix_;
    std::string generalPrefix_;
};
