#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "wfs-client-nextarch/ccapi/common/WfsNamespaceInfo.h"
#include "wfs-client-nextarch/ccapi/common/WfsResolveSymlinkOpType.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wirax-store/core/WdoStoreContext.h"
#include "wirax-store/core/auth/WdoTavlonMetaClient.h"

class WcomTmpfileCleaner;
class WdcStoreConfig;
class WdoAuthCredentialsProviderOptions;
class WdoAuthStsCredentialsProviderOptions;
class WdoOperationOptions;
class WdoOptions;
class WdoServerDefaults;
class WfsCloudBackendService;
class WfsHttpOptions;
class WfsStoreConfig;
class WfsStoreHandleCtx;
class WfsUrl;
class WfsUserInfo;

// The long-lived context of one file-system store: the loaded configuration, the bucket and
// endpoint of the store URI, the request user and the client's identity, the credential
// options, the capability set, the namespace access info and the block store. init() fills
// it on the thread that starts the store; afterwards every request of the store reads it
// from any thread, and it builds each request's namespace options (getWfsHttpOptions).
// Always owned by a shared pointer.
class WfsStoreContext : public WdoStoreContext, public std::enable_shared_from_this<WfsStoreContext> {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using HeaderMapPtr = std::shared_ptr<std::unordered_map<std::string, StringPtr>>;
    using ProviderOptionsPtr = std::shared_ptr<WdoAuthCredentialsProviderOptions>;

    static constexpr const char* kDataRole = "WIRAX_TQR_DATA_ROLE";
    static constexpr const char* kTmpFilePrefix = "wfs-tmp-";

    WfsStoreContext(std::shared_ptr<WdoStoreConfig> config, StringPtr uri);
    ~WfsStoreContext() override;

    void init(std::shared_ptr<WdoStoreHandleCtx> ctx, std::shared_ptr<WdoLoginUser> user) override;
    bool hasCapOf(std::shared_ptr<WdoStoreHandleCtx> ctx, int capability, StringPtr name) override;
    void destroy(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
    std::shared_ptr<WdoPath> resolveUri(std::shared_ptr<WdoStoreHandleCtx> ctx, StringPtr path) override;

    // The steps of init, in order.
    void initCredentialInfo(const std::shared_ptr<WdoStoreHandleCtx>& ctx);
    void initCapSet(const std::shared_ptr<WdoStoreHandleCtx>& ctx);
    void initClientService(const std::shared_ptr<WdoStoreHandleCtx>& ctx);
    void startCleanerService(const std::shared_ptr<WdoStoreHandleCtx>& ctx);
    void initUser(const std::shared_ptr<WdoStoreHandleCtx>& ctx);
    void initClientName(const std::shared_ptr<WdoStoreHandleCtx>& ctx);
    // The namespace access info from the service, or empty with its failure on ctx.
    std::shared_ptr<WfsNamespaceInfo> getWfsNamespaceInfo(const std::shared_ptr<WdoStoreHandleCtx>& ctx,
                                                          const StringPtr& dataEndpoint);
    void initBackendService(const std::shared_ptr<WdoStoreHandleCtx>& ctx);
    // Refuses an object-store setting that the configuration of `bucket` would refuse, with
    // the line that names it, before the object store is contacted: at start-up, before
    // anything is contacted, with a bucket no key names ("/"), for the forms that speak for
    // every bucket; once the namespace service has named the data bucket, for that bucket's
    // own keys too. Another bucket's keys never refuse anything here.
    void checkObjectStoreSettings(const std::shared_ptr<WdoStoreHandleCtx>& ctx, const std::string& bucket);
    void initWorkingDir(const std::shared_ptr<WdoStoreHandleCtx>& ctx);

    // The namespace options of one operation (endpointOnly only on the data-credential
    // path), the user-agent header map, and the per-request-type time-out.
    std::shared_ptr<WfsHttpOptions> getWfsHttpOptions(const std::shared_ptr<WdoOperationOptions>& operationOptions,
                                                      bool endpointOnly = false);
    HeaderMapPtr getHttpRequestHeaders(const std::shared_ptr<WdoOperationOptions>& operationOptions);
    void resetTimeout(const std::shared_ptr<WfsHttpOptions>& options, const StringPtr& requestType);

    // Region, service code, credential source of the block data, object-store endpoint and
    // the object-store configuration of the block store.
    StringPtr guessRegion();
    StringPtr guessServiceCode();
    StringPtr guessDataProviderEndpoint();
    StringPtr getWdcObjectEndpoint();
    std::shared_ptr<WdcStoreConfig> getWdcStoreConfig(const std::shared_ptr<WdoStoreHandleCtx>& ctx,
                                                      const std::shared_ptr<WfsHttpOptions>& options);
    // Registers the gateway credential plugin of this store's namespace, uid and endpoint
    // and returns provider options that name it; empty with the failure on ctx.
    std::shared_ptr<WdoAuthStsCredentialsProviderOptions> getDataCredential(
        const std::shared_ptr<WdoStoreHandleCtx>& ctx);
    // The name under which this store's data-credential plugin is registered.
    std::string getDataCredentialPluginName() const;

    // The path with its symbolic links replaced by their targets; empty with the failure on
    // ctx. The result is always a plain path.
    StringPtr resolveSymlink(const std::shared_ptr<WfsStoreHandleCtx>& ctx, const StringPtr& path,
                             const std::shared_ptr<WdoOperationOptions>& operationOptions,
                             WfsResolveSymlinkOpType kind);

    const std::shared_ptr<WfsStoreConfig>& getConfig() const { return config_; }
    bool isAsync() const;
    bool isReaderVerifyChecksum() const;
    int32_t guessSignerVersion() const;
    bool isWdofs() const { return wdofs_; }
    bool isWdofsHasUid() const;
    StringPtr getBackendUri() const;
    std::shared_ptr<WfsCloudBackendService> getBackendService();
    StringPtr getHomeDirectory() const;
    StringPtr getWorkingDir();
    void setWorkingDir(StringPtr dir);
    // The cached server defaults with the moment they were stored, on the steady clock (a
    // wall-clock step back would keep an old record fresh). Read and replaced as one, so a
    // reader never sees one record with the other's stamp.
    struct ServerDefaultsEntry {
        std::shared_ptr<WdoServerDefaults> defaults;
        int64_t storedMs = 0;
    };
    std::shared_ptr<const ServerDefaultsEntry> getServerDefaultsEntry() const;
    // The clock of storedMs: monotonic milliseconds.
    static int64_t serverDefaultsClockMs();
    std::shared_ptr<WdoServerDefaults> getServerDefaults() const;
    void setServerDefaults(std::shared_ptr<WdoServerDefaults> defaults);
    int64_t getServerDefaultsLastUpdateMs() const;
    int32_t getOpenedOutputStream() const { return openedOutputStream_.load(); }
    void registerOpenedOutputStream() { ++openedOutputStream_; }
    bool unregisterOpenedOutputStream();
    static uint8_t convertWdoStoragePolicy(uint8_t id);
    static uint8_t convertToWdoStoragePolicy(uint8_t id);
    void updateDataCredential() {}

    const std::shared_ptr<WfsNamespaceInfo>& getNamespaceInfo() const { return namespaceInfo_; }
    const std::shared_ptr<WfsUserInfo>& getUserInfo() const { return userInfo_; }
    const ProviderOptionsPtr& getCredentialOptions() const { return credentialOptions_; }
    const ProviderOptionsPtr& getSecondaryCredentialOptions() const { return secondaryCredentialOptions_; }
    const StringPtr& getClientName() const { return clientName_; }
    const StringPtr& getBucket() const { return bucket_; }
    const StringPtr& getEndpoint() const { return endpoint_; }
    const StringPtr& getNsName() const { return nsName_; }
    const StringPtr& getRequestUser() const { return requestUser_; }
    const StringPtr& getKvyUser() const { return kvyUser_; }
    const StringPtr& getClientAddress() const { return clientAddress_; }
    int32_t getSignerVersion() const { return signerVersion_; }
    const StringPtr& getRegion() const { return region_; }
    const StringPtr& getServiceCode() const { return serviceCode_; }
    const StringPtr& getDataProviderEndpoint() const { return dataProviderEndpoint_; }
    int64_t getLastDataTokenExpiration() const { return lastDataTokenExpiration_.load(); }

    // This store's temporary directories: "wiraxfs-<uid>" under each configured one, made
    // private to the user (0700, owned, no link); set while the store starts.
    std::shared_ptr<std::vector<StringPtr>> getTmpDataDirs() const { return tmpDirs_; }

    // Process-wide, shared by every file-system store.
    static std::shared_ptr<WcomTmpfileCleaner> getTmpCleaner();
    // For each configured directory (absolute paths only), this user's private directory
    // below it (made 0700 when missing; refused when it is a link or another user's).
    static std::shared_ptr<std::vector<StringPtr>> privateTmpDirs(const std::vector<StringPtr>& configured);
    // Stops and joins the temporary-file cleaner; a later store starts a new one.
    static void stopCleanerService();

private:
    // The keys the object store's configuration takes from this store's ("fs.kvy*", "fs.wdo*").
    void copyObjectStoreKeys(WdoOptions& target) const;
    void failWith(const std::shared_ptr<WdoStoreHandleCtx>& ctx, WfsCode code, const std::string& message);
    StringPtr resolvePrefix(const std::shared_ptr<WfsStoreHandleCtx>& ctx, const std::string& prefix,
                            std::map<std::string, std::string>& table,
                            const std::shared_ptr<WdoOperationOptions>& operationOptions);

    bool wdofs_ = false;
    std::shared_ptr<WfsUserInfo> userInfo_;
    StringPtr workingDir_;
    std::mutex workingDirMutex_;
    std::shared_ptr<WfsStoreConfig> config_;
    ProviderOptionsPtr credentialOptions_;
    ProviderOptionsPtr secondaryCredentialOptions_;
    StringPtr dataRole_;
    std::shared_ptr<WfsNamespaceInfo> namespaceInfo_;
    StringPtr clientName_;
    StringPtr bucket_;
    StringPtr endpoint_;
    StringPtr nsName_;
    StringPtr requestUser_;
    StringPtr kvyUser_;
    StringPtr clientAddress_;
    int32_t signerVersion_ = 0;
    StringPtr region_;
    StringPtr serviceCode_;
    StringPtr dataProviderEndpoint_;
    // Changed under the lease renewer's lock; read by renewLease outside it.
    std::atomic<int32_t> openedOutputStream_{0};
    std::shared_ptr<WfsCloudBackendService> backendService_;
    // Read and replaced under the mutex: the library's atomic shared pointer takes a lock of
    // its own that the thread checker does not see, so every reader would be reported.
    std::shared_ptr<const ServerDefaultsEntry> serverDefaults_;
    mutable std::mutex serverDefaultsMutex_;
    std::atomic<int64_t> lastDataTokenExpiration_{0};
    std::shared_ptr<std::vector<StringPtr>> tmpDirs_;
};
