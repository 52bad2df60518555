#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "wirax-store/core/WdoStoreContext.h"

class WcomTmpfileCleaner;
class WdcObjectHttpOptions;
class WdcStoreConfig;
class WdoAtomicRenameInfo;
class WdoAuthCredentialsProviderOptions;
class WdoOperationOptions;
class WdoOptions;

// The long-lived context of one object store: the parsed bucket URI, the typed
// configuration, the credential-provider options and the endpoint, the capability set,
// and the process-wide services object traffic needs (started by the first context, never
// stopped by one). init() fills it on the thread that starts the store; afterwards every
// operation reads it from any thread without locks and asks it for the per-request object
// HTTP options (getObjectHttpOptions).
class WdcStoreContext : public WdoStoreContext {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using HeaderMap = std::unordered_map<std::string, StringPtr>;
    using ProviderOptionsPtr = std::shared_ptr<WdoAuthCredentialsProviderOptions>;

    // The name prefix of the object writers' local temporary files, and so the name
    // filter of the temporary-file cleaner.
    static const StringPtr OBJECT_WRITER_TMP_FILE_PREFIX;

    WdcStoreContext(std::shared_ptr<WdoStoreConfig> config, StringPtr uri);
    ~WdcStoreContext() override;

    // Parses the URI, loads the configuration, chooses the credentials, starts the
    // process-wide services and fills the capability set; stops at the first failure,
    // which stays on ctx. The login user is not used here. After a successful init a
    // later one fails with 3005 "WdcStore: already connected." and changes nothing.
    void init(std::shared_ptr<WdoStoreHandleCtx> ctx, std::shared_ptr<WdoLoginUser> user) override;
    // For the Kvy dialect the flush capability also needs "fuse.flush.enable" or
    // "append.enable".
    bool hasCapOf(std::shared_ptr<WdoStoreHandleCtx> ctx, int capability, StringPtr name) override;
    void destroy(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
    // A parsed object URL, or empty with 1001 "url is not valid".
    std::shared_ptr<WdoPath> resolveUri(std::shared_ptr<WdoStoreHandleCtx> ctx, StringPtr uri) override;

    // The steps of init.
    void initCredentialInfo(const std::shared_ptr<WdoStoreHandleCtx>& ctx);
    void initClientService(const std::shared_ptr<WdoStoreHandleCtx>& ctx);
    void startCleanerService(const std::shared_ptr<WdoStoreHandleCtx>& ctx);
    void initCapSet(const std::shared_ptr<WdoStoreHandleCtx>& ctx);
    // Starts the process-wide metrics service with this store's "metrics.*" settings (only
    // the first store with metrics on starts it); settings it refuses fail the store.
    void startMetrics(const std::shared_ptr<WdoStoreHandleCtx>& ctx);

    // The object HTTP options of one request: endpoint, credentials (the operation's own
    // when it carries them), transport, dialect, signing, time-outs (the data time-out
    // when dataTransfer) and the extra request headers. Never fails.
    std::shared_ptr<WdcObjectHttpOptions> getObjectHttpOptions(const std::shared_ptr<WdoOperationOptions>& opts,
                                                               bool dataTransfer);
    // The user-agent parts (configuration, replaced by non-empty operation options) and
    // the operation options that travel as request headers. Only allowlisted "x-kvy-"
    // names whose values carry no control character pass; a refused option is logged by
    // name only.
    std::shared_ptr<HeaderMap> getHttpRequestHeaders(const std::shared_ptr<WdoOperationOptions>& opts);
    // The lock settings of an atomic rename; empty with 1001 "Init qbx credential failed."
    // when the wide-table lock has no credentials.
    std::shared_ptr<WdoAtomicRenameInfo> getAtomicRenameInfoFromOptions(const std::shared_ptr<WdoStoreHandleCtx>& ctx,
                                                                        const std::shared_ptr<WdoOptions>& opts);
    // Whether an operation option may travel as a request header of its own name.
    static bool isPassThroughHeader(const std::string& name, const std::string& value);

    const std::shared_ptr<WdcStoreConfig>& getConfig() const { return config_; }
    bool isAsync() const;
    int32_t getListType() const;
    bool isKvy() const;
    const StringPtr& getScheme() const { return scheme_; }
    const StringPtr& getBucket() const { return bucket_; }
    const StringPtr& getEndpoint() const { return endpoint_; }
    const ProviderOptionsPtr& getCredentialOptions() const { return credentialOptions_; }

    // Storage-class names of the two dialects and the store layer's codes (0 none, 1
    // standard, 2 infrequent access, 3 archive, 4 cold archive, 5 deep cold archive, 6
    // intelligent tiering, 7 one-zone IA, 8 glacier instant retrieval, 9 reduced
    // redundancy). Names compare exactly; a named result is a shared process-wide string.
    static int8_t getStorageClass(const StringPtr& name);
    static int8_t getS3StorageClass(const StringPtr& name);
    static StringPtr fromStorageClass(int8_t code);
    static StringPtr fromS3StorageClass(int8_t code);
    // 1 restoring, 2 restored, anything else 0 (none).
    static int getRestoreStatus(int state);

    // The process-wide cleaner of the object writers' temporary files; empty until a
    // context with the cleaner enabled starts it.
    static std::shared_ptr<WcomTmpfileCleaner> getTmpCleaner();

private:
    StringPtr scheme_;
    StringPtr bucket_;
    std::shared_ptr<WdcStoreConfig> config_;
    ProviderOptionsPtr credentialOptions_;
    StringPtr endpoint_;
};
