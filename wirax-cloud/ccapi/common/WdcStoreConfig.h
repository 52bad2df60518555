#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "wirax-store/core/WdoPrefetcherProfile.h"
#include "wirax-store/core/WdoStoreConfig.h"

class WdoHandleCtx;

// The typed configuration of one object store (store type "WdcStore"). Every setting has a
// relative key, looked up in the raw settings under the bucket's own prefix
// ("fs.<flavour>.bucket.<bucket>."), then "fs.wdo.", then the flavour prefix ("fs.kvy.",
// "fs.s3.", "fs.cos.", "fs.obs."). The store context builds one and calls loadFrom once on
// the thread that starts the store; afterwards it is only read, from any thread, without
// locks. A configuration that is never loaded only carries raw settings.
class WdcStoreConfig : public WdoStoreConfig {
public:
    // One read-ahead profile: the settings of one preread controller.
    using PrefetcherOptions = WdoPrefetcherProfile;

    WdcStoreConfig() = default;
    ~WdcStoreConfig() override = default;

    // Fixes the prefixes for scheme and bucket, takes a copy of the base's raw settings,
    // registers every setting and loads them. An absent scheme or bucket fails with 4120
    // ("scheme is empty" / "bucket is empty"); a value that does not parse leaves 1008 and
    // loading goes on up to the endpoint check, where an empty endpoint or any earlier
    // failure stops it (later settings keep their initial values). A key scoped to another
    // bucket is checked by the same rule as this bucket's; a refused one is logged as a
    // warning naming it, and never fails this load. A setting written in several spellings
    // is read from the first of spellingsOf; a refused value in another one fails the load
    // too, naming it.
    void loadFrom(std::shared_ptr<WdoHandleCtx> ctx, const std::shared_ptr<WdoStoreConfig>& base,
                  const std::shared_ptr<std::string>& scheme, const std::shared_ptr<std::string>& bucket);

    // The bucket's key, else "fs.wdo." key, else the flavour's key (present or not). The
    // member of an alias group reads the group's last present key.
    ValueMap::iterator find(const std::string& key) override;
    // The bucket's, "fs.wdo." and the flavour's forms of `key` (of every key of its alias
    // group, the group's last key first), in the order find() tries them.
    std::vector<std::string> spellingsOf(const std::string& key) const override;
    void configure() override;
    const char* type() override { return "WdcStore"; }
    // The relative key of every setting, the alias keys and the read-ahead profiles' included.
    static const std::vector<std::string>& settingKeys();
    // "URI:" uri [";USER:" user] ";HASH:" option hash. The user's token never enters the
    // identity: it is replaced by a keyed fingerprint that keeps users with different
    // tokens apart inside this process.
    std::shared_ptr<std::string> getCacheKey() override;
    // The user part of the cache key: name, "|method=" method, "|token=" fingerprint, each
    // only when present and non-empty.
    static std::string userIdentity(const WdoLoginUser& user);

    // "tmp.data.dirs" split at "," (each piece trimmed; empty pieces dropped, since an
    // empty directory name would stage files in the working directory).
    std::shared_ptr<std::vector<std::shared_ptr<std::string>>> getTmpDataDirs() const;

    // Registers the 21 keys of one profile: "read." + suffix, or "read.profile." + name +
    // "." + suffix for a named profile, each with its own default.
    void setupPrefetcherOptions(PrefetcherOptions& profile, const std::string& name, const PrefetcherOptions& defaults);
    // The preread controller's 22 settings from the columnar or the default profile.
    std::unordered_map<std::string, std::string> getPrereadControllerOptions(const std::shared_ptr<std::string>& path,
                                                                             bool columnar) const;

    const std::string& getScheme() const { return scheme_; }
    const std::string& getBucket() const { return bucket_; }
    const std::string& getSchemePrefix() const { return schemePrefix_; }
    const std::string& getBucketPrefix() const { return bucketPrefix_; }
    const std::string& getCommonPrefix() const { return commonPrefix_; }

    // Endpoint, transport and signing.
    std::string endpoint;                         // "endpoint" (must be non-empty)
    bool httpsEnable = false;                     // "https.enable"
    bool secondLevelDomainEnable = false;         // "second.level.domain.enable"
    std::string secondLevelDomainSignedEndpoint;  // "second.level.domain.signed.endpoint"
    std::string region;                           // "region"
    int32_t signerVersion = 0;                    // "signer.version"
    std::string httpImpl;                         // "http.impl"
    std::string proxySource;                      // "proxy.source"
    std::string proxyServices;                    // "proxy.services"
    std::string userAgentModule;                  // "user.agent.module"
    std::string userAgentFeatures;                // "user.agent.features"
    std::string userAgentExtended;                // "user.agent.extended"
    int32_t maxConnectionsPerHost = 0;            // "max.connections.per.host"
    // Retries and time-outs.
    int32_t retryCount = 0;                    // "retry.count"
    int32_t retryIntervalMillisecond = 0;      // "retry.interval.millisecond"
    int32_t timeoutMillisecond = 0;            // "timeout.millisecond"
    int32_t ioTimeoutMillisecond = 0;          // "io.timeout.millisecond"
    int32_t connectionTimeoutMillisecond = 0;  // "connection.timeout.millisecond"
    int32_t idleTimeoutMillisecond = 0;        // "idle.timeout.millisecond"
    // Credentials; each member is an alias group.
    std::string accessKeyId;       // "userinfo.secretId", "access.key", "accessKeyId"
    std::string accessKeySecret;   // "userinfo.secretKey", "secret.key", "accessKeySecret"
    std::string securityToken;     // "session.token", "securityToken"
    std::string providerEndpoint;  // "provider.endpoint"
    std::string providerFormat;    // "provider.format"
    // Write, upload, flush and commit.
    int32_t writeBufferSize = 0;                 // "write.buffer.size"
    int64_t blockletSizeMb = 0;                  // "blocklet.size.mb"
    bool uploadAsyncEnable = false;              // "upload.async.enable"
    bool uploadSendfileEnable = false;           // "upload.sendfile.enable"
    int32_t uploadAsyncConcurrency = 0;          // "upload.async.concurrency"
    int32_t uploadThreadConcurrency = 0;         // "upload.thread.concurrency"
    int32_t uploadQueueSize = 0;                 // "upload.queue.size"
    int32_t uploadMaxPendingTasksPerStream = 0;  // "upload.max.pending.tasks.per.stream"
    bool flushEnable = false;                    // "flush.enable"
    bool fuseFlushEnable = false;                // "fuse.flush.enable"
    // A writer flushes when this much time has passed since its last flush; -1 never.
    int64_t flushIntervalMillisecond = -1;  // "flush.interval.millisecond"
    std::string flushStagingPath;           // "flush.staging.path"
    bool appendEnable = false;              // "append.enable"
    // Magic commit changes where data lands: off unless configured.
    bool magicCommitEnable = false;        // "magic.commit.enable"
    bool magicInmemTrackerEnable = false;  // "magic.inmem.tracker.enable"
    bool arrayBlockEnable = false;         // "array.block.enable"
    bool checksumCrc64Enable = false;      // "checksum.crc64.enable"
    bool checksumMd5Enable = false;        // "checksum.md5.enable"
    bool fuseSetfaclEnable = false;        // "fuse.setfacl.enable"
    // Read, download and vectored IO.
    int32_t readReadaheadBufferSize = 0;    // "read.readahead.buffer.size"
    int32_t readReadaheadBufferCount = 0;   // "read.readahead.buffer.count"
    bool readProfileEnable = false;         // "read.profile.enable"
    bool downloadAsyncEnable = false;       // "download.async.enable"
    int32_t downloadAsyncConcurrency = 0;   // "download.async.concurrency"
    int32_t downloadThreadConcurrency = 0;  // "download.thread.concurrency"
    int32_t downloadQueueSize = 0;          // "download.queue.size"
    int32_t vectoredReadMinSeekSize = 0;    // "vectored.read.min.seek.size"
    int32_t vectoredReadMaxMergedSize = 0;  // "vectored.read.max.merged.size"
    // Execution.
    bool asyncEnable = false;          // "async.enable"
    int32_t asyncExecutorNumber = 0;   // "async.executor.number"
    int32_t rpcThreadConcurrency = 0;  // "rpc.thread.concurrency"
    // Memory and IO buffers.
    int64_t memoryPoolSizeMaxMb = 0;                      // "memory.buffer.size.max.mb", "memory.pool.size.max.mb"
    double memoryBufferSizeWatermark = 0;                 // "memory.buffer.size.watermark"
    double memoryIoBufferSizeMaxRatio = 0;                // "memory.io.buffer.size.max.ratio"
    double memoryIoBufferSizeMinRatio = 0;                // "memory.io.buffer.size.min.ratio"
    std::string ioBufferEvictPolicy;                      // "io.buffer.evict.policy"
    bool ioBufferBackgroundThreadEnable = false;          // "io.buffer.background.thread.enable"
    int32_t ioBufferBackgroundIntervalMilliseconds = 0;   // "io.buffer.background.interval.milliseconds"
    int32_t ioBufferShrinkIntervalMilliseconds = 0;       // "io.buffer.shrink.interval.milliseconds"
    int32_t ioBufferAcquireWaitIntervalMilliseconds = 0;  // "io.buffer.acquire.wait.interval.milliseconds"
    int32_t ioBufferAcquireWaitTotalMilliseconds = 0;     // "io.buffer.acquire.wait.total.milliseconds"
    // Temporary data.
    std::string tmpDataDirs;            // "tmp.data.dirs"
    bool tmpDataCleanerEnable = false;  // "tmp.data.cleaner.enable"
    int64_t tmpDataCleanerMinHour = 0;  // "tmp.data.cleaner.min.hour"
    // Listing: 2 selects the version-2 listing, anything else version 1.
    int32_t listType = 1;  // "list.type"
    // Atomic rename.
    std::string atomicRenameType;          // "atomic.rename.type"
    int64_t atomicRenameTimeout = 0;       // "atomic.rename.timeout"
    std::string atomicRenameQbxEndpoint;   // "atomic.rename.qbx.endpoint"
    std::string atomicRenameQbxTableName;  // "atomic.rename.qbx.tableName"
    // Metrics.
    int32_t metricsLevel = 0;                 // "metrics.level"
    bool metricsFileEnable = false;           // "metrics.file.enable"
    int32_t metricsFileIntervalSec = 0;       // "metrics.file.interval.sec"
    std::string metricsFileDir;               // "metrics.file.dir"
    std::string metricsFileConfDir;           // "metrics.file.conf.dir"
    int32_t metricsFileNumber = 0;            // "metrics.file.number"
    int64_t metricsFileJsonSize = 0;          // "metrics.file.json.size"
    bool metricsFileCleanEnable = false;      // "metrics.file.clean.enable"
    bool metricsFilePidEnable = false;        // "metrics.file.pid.enable"
    bool metricsFilePidAppendEnable = false;  // "metrics.file.pid.append.enable"
    int64_t metricsDynamicLabelSize = 0;      // "metrics.dynamic.label.size"
    bool metricsSummaryEnable = false;        // "metrics.summary.enable"
    int64_t metricsSummaryWindowSeconds = 0;  // "metrics.summary.window.seconds"
    bool metricsVlogEnable = false;           // "metrics.vlog.enable"
    std::string metricsProcessName;           // "metrics.process.name"

    PrefetcherOptions defaultProfile;
    PrefetcherOptions columnarProfile;  // "read.profile.columnar.*"

private:
    ValueMap::iterator findPrefixed(const std::string& key);
    // loadFrom for `bucket`, the scheme set, without the check of other buckets' keys.
    void loadScope(std::shared_ptr<WdoHandleCtx> ctx, const std::shared_ptr<WdoStoreConfig>& base,
                   const std::string& bucket);

    std::string scheme_;
    std::string bucket_;
    std::string schemePrefix_;
    std::string bucketPrefix_;
    std::string commonPrefix_ = "fs.wdo.";
};
