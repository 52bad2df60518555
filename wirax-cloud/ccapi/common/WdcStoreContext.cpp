#include "wirax-cloud/ccapi/common/WdcStoreContext.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomPrivateTmpDirs.h"
#include "wirax-base/core/WcomTmpfileCleaner.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-cloud/core/WdcUrl.h"
#include "wirax-cloud/core/object/WdcObjectHttpOptions.h"
#include "wirax-store/core/WdoAtomicRenameInfo.h"
#include "wirax-store/core/WdoClientServices.h"
#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoOperationCap.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoQbxOptions.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"
#include "wirax-store/core/WdoTmpCleanerService.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"
#include "wirax-store/core/auth/WdoAuthStsCredentialsProviderOptions.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

StringPtr copyOf(const std::string& value) { return std::make_shared<std::string>(value); }

// The temporary-file cleaner every object store shares: started by the first context that
// enables it; each context hands it its directories with its own minimum age. A stop keeps
// it, since the stores still hand it their directories.
WdoTmpCleanerService& cleanerService() {
    static WdoTmpCleanerService service(WdoTmpCleanerService::AfterStop::kKeep);
    return service;
}

// Storage-class names: code, Kvy name, S3 name written; both columns empty for no name.
struct StorageClassName {
    int8_t code;
    StringPtr kvy;
    StringPtr s3;
};

const std::array<StorageClassName, 9>& storageClassNames() {
    static const std::array<StorageClassName, 9> names = {{
        {1, copyOf("Standard"), copyOf("STANDARD")},
        {2, copyOf("IA"), copyOf("STANDARD_IA")},
        {3, copyOf("Archive"), copyOf("GLACIER")},
        {4, copyOf("ColdArchive"), copyOf("DEEP_ARCHIVE")},
        {5, copyOf("DeepColdArchive"), nullptr},
        {6, nullptr, copyOf("INTELLIGENT_TIERING")},
        {7, nullptr, copyOf("ONEZONE_IA")},
        {8, nullptr, copyOf("GLACIER_IR")},
        {9, nullptr, copyOf("REDUCED_REDUNDANCY")},
    }};
    return names;
}

struct CapRule {
    int id;
    bool kvyOnly;
};

// The capabilities of every object store, then those of the Kvy dialect only.
constexpr CapRule kCaps[] = {
    {WDO_OPERATION_CAP_MKDIR, false},
    {WDO_OPERATION_CAP_REMOVE, false},
    {WDO_OPERATION_CAP_GET_FILE_STATUS, false},
    {WDO_OPERATION_CAP_LIST_DIR, false},
    {WDO_OPERATION_CAP_RENAME, false},
    {WDO_OPERATION_CAP_GET_CONTENT_SUMMARY, false},
    {WDO_OPERATION_CAP_GET_FILE_CHECKSUM, false},
    {WDO_OPERATION_CAP_GET_FILE_CHECKSUM_MD5, false},
    {WDO_OPERATION_CAP_MKNOD, false},
    {WDO_OPERATION_CAP_ARCHIVE, false},
    {WDO_OPERATION_CAP_UNARCHIVE, false},
    {WDO_OPERATION_CAP_RESTORE, false},
    {WDO_OPERATION_CAP_OPEN, false},
    {WDO_OPERATION_CAP_OPEN_WITH_CREATE, false},
    {WDO_OPERATION_CAP_OPEN_WITH_OVERWRITE, false},
    {WDO_OPERATION_CAP_OPEN_WITH_READ_ONLY, false},
    {WDO_OPERATION_CAP_CLOSE, false},
    {WDO_OPERATION_CAP_READ, false},
    {WDO_OPERATION_CAP_PREAD, false},
    {WDO_OPERATION_CAP_WRITE, false},
    {WDO_OPERATION_CAP_SEEK, false},
    {WDO_OPERATION_CAP_TELL, false},
    {WDO_OPERATION_CAP_GET_FILE_LENGTH, false},
    {WDO_OPERATION_CAP_COPY, false},
    {WDO_OPERATION_CAP_GET_FINALIZE_REPLY, false},
    {WDO_OPERATION_CAP_GET_BUCKET_INFO, false},
    {WDO_OPERATION_CAP_PUT_OBJECT, false},
    {WDO_OPERATION_CAP_INITIATE_MULTIPART_UPLOAD, false},
    {WDO_OPERATION_CAP_UPLOAD_PART, false},
    {WDO_OPERATION_CAP_COMPLETE_MULTIPART_UPLOAD, false},
    {WDO_OPERATION_CAP_ABORT_MULTIPART_UPLOAD, false},
    {WDO_OPERATION_CAP_LIST_MULTIPART_UPLOADS, false},
    {WDO_OPERATION_CAP_LIST_PARTS, false},
    {WDO_OPERATION_CAP_UPLOAD_PART_COPY, false},
    {WDO_OPERATION_CAP_GET_OBJECT, false},
    {WDO_OPERATION_CAP_HEAD_OBJECT, false},
    {WDO_OPERATION_CAP_HEAD_OBJECT_EXTENDED, false},
    {WDO_OPERATION_CAP_DELETE_OBJECT, false},
    {WDO_OPERATION_CAP_DELETE_MULTIPLE_OBJECTS, false},
    {WDO_OPERATION_CAP_LIST_OBJECTS, false},
    {WDO_OPERATION_CAP_LIST_OBJECTS_V2, false},
    {WDO_OPERATION_CAP_RESTORE_OBJECT, false},
    {WDO_OPERATION_CAP_RENAME_GLOB, true},
    {WDO_OPERATION_CAP_RENAME_ATOMIC, true},
    {WDO_OPERATION_CAP_RENAME_PREFIX_LINK, true},
    {WDO_OPERATION_CAP_METRICS, true},
    {WDO_OPERATION_CAP_GET_FILE_CHECKSUM_MD5MD5_CRC32, true},
    {WDO_OPERATION_CAP_GET_FILE_CHECKSUM_CRC64, true},
    {WDO_OPERATION_CAP_SET_META, true},
    {WDO_OPERATION_CAP_GET_ACL_STATUS, true},
    {WDO_OPERATION_CAP_GET_XATTRS, true},
    {WDO_OPERATION_CAP_LIST_XATTRS, true},
    {WDO_OPERATION_CAP_CREATE_SYMLINK, true},
    {WDO_OPERATION_CAP_GET_LINK_TARGET, true},
    {WDO_OPERATION_CAP_GET_FILE_LINK_STATUS, true},
    {WDO_OPERATION_CAP_PUT_TAGGING, true},
    {WDO_OPERATION_CAP_LIST_OBJECT_VERSIONS, true},
    {WDO_OPERATION_CAP_PUT_ARCHIVE_DIRECT_READ, true},
    {WDO_OPERATION_CAP_GET_ARCHIVE_DIRECT_READ, true},
    {WDO_OPERATION_CAP_APPEND_OBJECT, true},
    {WDO_OPERATION_CAP_GET_OBJECT_META, true},
    {WDO_OPERATION_CAP_PUT_OBJECT_TAGGING, true},
    {WDO_OPERATION_CAP_GET_OBJECT_TAGGING, true},
    {WDO_OPERATION_CAP_DELETE_OBJECT_TAGGING, true},
    {WDO_OPERATION_CAP_PUT_SYMLINK, true},
    {WDO_OPERATION_CAP_GET_SYMLINK, true},
};

// The request headers an operation may set through its options: request features that
// the object calls themselves never write. Headers the request layer or the signer writes
// (dates, content hashes, security tokens, the file meta, copy sources) are not here, so
// an option can never replace them.
constexpr const char* kPassThroughHeaders[] = {
    "x-kvy-forbid-overwrite",
    "x-kvy-storage-class",
    "x-kvy-tagging",
    "x-kvy-tagging-directive",
    "x-kvy-metadata-directive",
    "x-kvy-range-behavior",
    "x-kvy-traffic-limit",
    "x-kvy-sync-request",
    "x-kvy-process",
    // A file block's access token, checked by the store on reads and writes of block objects.
    "x-kvy-hdfs-block-token",
};
constexpr const char* kUserMetaPrefix = "x-kvy-meta-";
// User metadata the object layer writes itself.
constexpr const char* kReservedUserMeta[] = {"x-kvy-meta-wirax", "x-kvy-meta-hash-crc32ecma"};

bool hasControlCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t') || u == 0x7f;
    });
}

bool validNameCharacters(const std::string& name) {
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '-' ||
               c == '_' || c == '.';
    });
}

}  // namespace

const StringPtr WdcStoreContext::OBJECT_WRITER_TMP_FILE_PREFIX = std::make_shared<std::string>("object-tmp-");

WdcStoreContext::WdcStoreContext(std::shared_ptr<WdoStoreConfig> config, StringPtr uri)
    : WdoStoreContext(std::move(config), std::move(uri)) {}

WdcStoreContext::~WdcStoreContext() = default;

void WdcStoreContext::init(std::shared_ptr<WdoStoreHandleCtx> ctx, std::shared_ptr<WdoLoginUser>) {
    if (isConnected()) {
        ctx->setError(WdoCode::IOError, "WdcStore: already connected.");
        return;
    }
    this->uri = resolveUri(ctx, uriText);
    if (!ctx->isOk()) {
        ctx->setError(WdoCode::InvalidParameter, "Init url is not valid");
        return;
    }
    auto url = std::dynamic_pointer_cast<WdcUrl>(this->uri);
    scheme_ = copyOf(url && url->scheme ? *url->scheme : std::string());
    bucket_ = copyOf(url && url->bucket ? *url->bucket : std::string());

    config_ = std::make_shared<WdcStoreConfig>();
    config_->loadFrom(ctx, config, scheme_, bucket_);
    if (!ctx->isOk()) {
        return;
    }
    endpoint_ = copyOf(config_->endpoint);
    initCredentialInfo(ctx);
    if (!ctx->isOk()) {
        return;
    }
    initClientService(ctx);
    if (!ctx->isOk()) {
        return;
    }
    startCleanerService(ctx);
    if (!ctx->isOk()) {
        return;
    }
    initCapSet(ctx);
    startMetrics(ctx);
    if (!ctx->isOk()) {
        return;
    }
    if (!config_->httpsEnable) {
        VLOG(1) << "Object store requests of bucket " << *bucket_ << " go without TLS (https.enable is off)";
    }
    markConnected();
}

std::shared_ptr<WdoPath> WdcStoreContext::resolveUri(std::shared_ptr<WdoStoreHandleCtx> ctx, StringPtr uriToParse) {
    auto url = std::make_shared<WdcUrl>(uriToParse ? uriToParse : copyOf(""));
    url->init(ctx);
    if (ctx->isOk()) {
        return url;
    }
    ctx->setError(WdoCode::InvalidParameter, "url is not valid");
    return nullptr;
}

void WdcStoreContext::initCredentialInfo(const std::shared_ptr<WdoStoreHandleCtx>& ctx) {
    const auto& c = *config_;
    if (!c.providerEndpoint.empty()) {
        credentialOptions_ = std::make_shared<WdoAuthStsCredentialsProviderOptions>(copyOf(c.providerEndpoint),
                                                                                    copyOf(c.providerFormat));
    } else if (!c.accessKeyId.empty() || !c.accessKeySecret.empty()) {
        credentialOptions_ = std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(
            copyOf(c.accessKeyId), copyOf(c.accessKeySecret), copyOf(c.securityToken));
    } else {
        ctx->setError(WdoCode::InvalidParameter, "Init credential failed");
    }
}

void WdcStoreContext::initClientService(const std::shared_ptr<WdoStoreHandleCtx>& ctx) {
    const auto& c = *config_;
    WdoClientServices::start({c.rpcThreadConcurrency,
                              c.uploadAsyncEnable,
                              c.downloadAsyncEnable,
                              c.asyncExecutorNumber,
                              c.uploadThreadConcurrency,
                              c.uploadAsyncConcurrency,
                              c.uploadQueueSize,
                              c.downloadThreadConcurrency,
                              c.downloadAsyncConcurrency,
                              c.downloadQueueSize,
                              c.memoryPoolSizeMaxMb,
                              c.memoryIoBufferSizeMaxRatio,
                              c.memoryIoBufferSizeMinRatio,
                              {c.ioBufferBackgroundThreadEnable, c.ioBufferBackgroundIntervalMilliseconds,
                               c.ioBufferShrinkIntervalMilliseconds, c.ioBufferAcquireWaitIntervalMilliseconds,
                               c.ioBufferAcquireWaitTotalMilliseconds, 0}},
                             *ctx);
}

void WdcStoreContext::startCleanerService(const std::shared_ptr<WdoStoreHandleCtx>& ctx) {
    const auto& c = *config_;
    auto cleaner =
        cleanerService().start(c.tmpDataCleanerEnable, c.tmpDataCleanerMinHour, OBJECT_WRITER_TMP_FILE_PREFIX, *ctx);
    if (!cleaner) {
        return;
    }
    // The writers stage their parts in this user's private directory under each configured
    // one, so that is where leftovers are. Each context's directories keep its own minimum
    // age, whichever context started the cleaner.
    std::vector<std::shared_ptr<std::string>> configured;
    if (auto dirs = config_->getTmpDataDirs()) {
        configured = *dirs;
    }
    cleaner->addDirs(WcomPrivateTmpDirs::below(configured), c.tmpDataCleanerMinHour);
}

std::shared_ptr<WcomTmpfileCleaner> WdcStoreContext::getTmpCleaner() { return cleanerService().cleaner(); }

void WdcStoreContext::startMetrics(const std::shared_ptr<WdoStoreHandleCtx>& ctx) {
    WdoMetricsSettings settings;
    settings.level = config_->metricsLevel;
    settings.fileEnable = config_->metricsFileEnable;
    settings.interval = config_->metricsFileIntervalSec;
    settings.fileDir = config_->metricsFileDir;
    settings.fileMappingDir = config_->metricsFileConfDir;
    settings.maxJsonSize = config_->metricsFileJsonSize;
    settings.maxLabelSize = config_->metricsDynamicLabelSize;
    settings.cleanEnable = config_->metricsFileCleanEnable;
    settings.maxFileCount = config_->metricsFileNumber;
    settings.pidEnable = config_->metricsFilePidEnable;
    settings.pidAppendEnable = config_->metricsFilePidAppendEnable;
    settings.logEnable = config_->metricsVlogEnable;
    settings.summaryMaxAge = config_->metricsSummaryWindowSeconds;
    settings.summaryEnable = config_->metricsSummaryEnable;
    const WdoStatus status = WdoStoreCore::getInstance().getMetricsService()->init(settings);
    if (!status.isOk()) {
        ctx->setError(status.code, status.message);
    }
}

void WdcStoreContext::initCapSet(const std::shared_ptr<WdoStoreHandleCtx>&) {
    const bool kvy = isKvy();
    auto& caps = *capabilities;
    for (const auto& cap : kCaps) {
        if (!cap.kvyOnly || kvy) {
            caps.setCap(cap.id, wdoOperationCapName(cap.id));
        }
    }
    if (kvy && config_->fuseSetfaclEnable) {
        caps.setCap(WDO_OPERATION_CAP_SET_OWNER, wdoOperationCapName(WDO_OPERATION_CAP_SET_OWNER));
        caps.setCap(WDO_OPERATION_CAP_SET_PERMISSION, wdoOperationCapName(WDO_OPERATION_CAP_SET_PERMISSION));
    }
    if (config_->fuseFlushEnable || config_->appendEnable) {
        caps.setCap(WDO_OPERATION_CAP_OPEN_WITH_APPEND, wdoOperationCapName(WDO_OPERATION_CAP_OPEN_WITH_APPEND));
        caps.setCap(WDO_OPERATION_CAP_FLUSH, wdoOperationCapName(WDO_OPERATION_CAP_FLUSH));
    }
}

bool WdcStoreContext::hasCapOf(std::shared_ptr<WdoStoreHandleCtx>, int capability, StringPtr) {
    if (!capabilities || !capabilities->hasCapOf(capability)) {
        return false;
    }
    if (capability == WDO_OPERATION_CAP_FLUSH && isKvy()) {
        return config_ && (config_->fuseFlushEnable || config_->appendEnable);
    }
    return true;
}

void WdcStoreContext::destroy(std::shared_ptr<WdoStoreHandleCtx>) {}

bool WdcStoreContext::isAsync() const { return config_ && config_->asyncEnable; }

int32_t WdcStoreContext::getListType() const { return config_ ? config_->listType : 1; }

bool WdcStoreContext::isKvy() const { return scheme_ && *scheme_ == "kvy"; }

// Per-request options -------------------------------------------------------------------

namespace {

const std::string& userAgentModuleName() {
    static const std::string name = "user-agent-module";
    return name;
}
const std::string& userAgentFeaturesName() {
    static const std::string name = "user-agent-features";
    return name;
}
const std::string& userAgentExtendedName() {
    static const std::string name = "user-agent-extended";
    return name;
}

bool operationHeadersPassed(const std::shared_ptr<WdoOperationOptions>& opts) {
    if (!opts) {
        return false;
    }
    // Exactly the options getHttpRequestHeaders takes up or refuses (with a warning).
    auto& values = opts->getAll();
    for (const std::string* name : {&userAgentModuleName(), &userAgentFeaturesName(), &userAgentExtendedName()}) {
        auto it = values.find(*name);
        if (it != values.end() && !it->second.empty()) {
            return true;
        }
    }
    static constexpr std::string_view kHeaderPrefix = "x-kvy-";
    for (auto it = values.lower_bound(std::string(kHeaderPrefix));
         it != values.end() && std::string_view(it->first).substr(0, kHeaderPrefix.size()) == kHeaderPrefix; ++it) {
        if (!it->second.empty()) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<WdcStoreContext::HeaderMap> configuredHeaders(WdcStoreContext& context, const WdcStoreConfig& c) {
    // The headers of a request whose operation adds none depend only on the three configured
    // user-agent parts: each thread keeps the map it made for the parts it saw last and
    // shares it, never changed again, with every such request (a request only reads the
    // record's headers).
    struct Last {
        std::string module;
        std::string features;
        std::string extended;
        std::shared_ptr<WdcStoreContext::HeaderMap> headers;
    };
    thread_local Last last;
    if (!last.headers || last.module != c.userAgentModule || last.features != c.userAgentFeatures ||
        last.extended != c.userAgentExtended) {
        auto headers = context.getHttpRequestHeaders(nullptr);
        last.module = c.userAgentModule;
        last.features = c.userAgentFeatures;
        last.extended = c.userAgentExtended;
        last.headers = std::move(headers);
    }
    return last.headers;
}

}  // namespace

std::shared_ptr<WdcObjectHttpOptions> WdcStoreContext::getObjectHttpOptions(
    const std::shared_ptr<WdoOperationOptions>& opts, bool dataTransfer) {
    const auto& c = *config_;
    ProviderOptionsPtr credentials =
        opts && opts->credentialsProviderOptions ? opts->credentialsProviderOptions : credentialOptions_;
    auto options = std::make_shared<WdcObjectHttpOptions>(endpoint_ ? copyOf(*endpoint_) : copyOf(""), credentials);
    options->setSecondLevelDomain(c.secondLevelDomainEnable);
    options->setEnableHttps(c.httpsEnable);
    options->setEnableCrc64(c.checksumCrc64Enable);
    options->setEnableMd5(c.checksumMd5Enable);
    options->setMaxConnsPerHost(c.maxConnectionsPerHost);
    options->setRetryCount(c.retryCount);
    options->setRetryInterval(c.retryIntervalMillisecond);
    options->setTimeout(dataTransfer ? c.ioTimeoutMillisecond : c.timeoutMillisecond);
    options->setConnectionTimeout(c.connectionTimeoutMillisecond);
    if (!c.secondLevelDomainSignedEndpoint.empty()) {
        options->setS3SldSignedEndpoint(copyOf(c.secondLevelDomainSignedEndpoint));
    }
    if (!c.region.empty()) {
        options->setRegion(copyOf(c.region));
    }
    if (c.httpImpl == "curl") {
        options->setHttpLib(WDO_HTTP_LIB_CURL);
    } else if (c.httpImpl == "brpc") {
        options->setHttpLib(WDO_HTTP_LIB_BRPC);
    } else {
        options->setHttpLib(WDO_HTTP_LIB_CORO);
        options->setDownloadAsyncEnable(c.downloadAsyncEnable);
        options->setUploadAsyncEnable(c.uploadAsyncEnable);
        if (c.uploadAsyncEnable) {
            options->setUploadSendFileEnable(c.uploadSendfileEnable);
        }
    }
    options->setObjectType(isKvy() ? WDC_OBJECT_TYPE_KVY : WDC_OBJECT_TYPE_S3);
    if (c.signerVersion != 0) {
        options->setSignerVersion(c.signerVersion);
    }
    if (!c.proxySource.empty()) {
        options->setProxySource(copyOf(c.proxySource));
    }
    if (!c.proxyServices.empty()) {
        options->setProxyServices(copyOf(c.proxyServices));
    }
    static const std::string kTenantKey = "WDO_KVY_HDFS_OPTS_TENANT";
    auto tenant = config_->find(kTenantKey);
    if (tenant != config_->getAll().end()) {
        options->setTenant(copyOf(tenant->second));
    }
    options->setRequestHeaders(operationHeadersPassed(opts) ? getHttpRequestHeaders(opts)
                                                            : configuredHeaders(*this, c));
    return options;
}

bool WdcStoreContext::isPassThroughHeader(const std::string& name, const std::string& value) {
    if (value.empty() || hasControlCharacter(value) || !validNameCharacters(name)) {
        return false;
    }
    for (const char* allowed : kPassThroughHeaders) {
        if (name == allowed) {
            return true;
        }
    }
    if (name.rfind(kUserMetaPrefix, 0) != 0 || name.size() == std::char_traits<char>::length(kUserMetaPrefix)) {
        return false;
    }
    for (const char* reserved : kReservedUserMeta) {
        if (name == reserved) {
            return false;
        }
    }
    return true;
}

std::shared_ptr<WdcStoreContext::HeaderMap> WdcStoreContext::getHttpRequestHeaders(
    const std::shared_ptr<WdoOperationOptions>& opts) {
    auto headers = std::make_shared<HeaderMap>();
    // Made once: each name is longer than a short string holds, so a name made per lookup
    // would be an allocation per request.
    const std::pair<const std::string*, const std::string*> userAgent[] = {
        {&config_->userAgentModule, &userAgentModuleName()},
        {&config_->userAgentFeatures, &userAgentFeaturesName()},
        {&config_->userAgentExtended, &userAgentExtendedName()},
    };
    for (const auto& [setting, name] : userAgent) {
        if (!setting->empty() && !hasControlCharacter(*setting)) {
            (*headers)[*name] = copyOf(*setting);
        }
    }
    if (!opts) {
        return headers;
    }
    auto& values = opts->getAll();
    for (const auto& [setting, name] : userAgent) {
        auto it = values.find(*name);
        if (it == values.end() || it->second.empty()) {
            continue;
        }
        if (hasControlCharacter(it->second)) {
            LOG(WARNING) << "Refused option " << *name << ": control character in its value";
            continue;
        }
        (*headers)[*name] = copyOf(it->second);
    }
    for (const auto& [key, value] : values) {
        if (key.rfind("x-kvy-", 0) != 0 || value.empty()) {
            continue;
        }
        if (!isPassThroughHeader(key, value)) {
            // By name only: option values may carry anything.
            LOG(WARNING) << "Refused option " << key << " as a request header";
            continue;
        }
        (*headers)[key] = copyOf(value);
    }
    return headers;
}

std::shared_ptr<WdoAtomicRenameInfo> WdcStoreContext::getAtomicRenameInfoFromOptions(
    const std::shared_ptr<WdoStoreHandleCtx>& ctx, const std::shared_ptr<WdoOptions>& opts) {
    auto info = std::make_shared<WdoAtomicRenameInfo>();
    const std::string& type = config_->atomicRenameType;
    VLOG(99) << "atomic rename type: " << type;
    info->setLockTimeout(config_->atomicRenameTimeout);
    const bool qbx = type.size() == 3 && std::equal(type.begin(), type.end(), "qbx", [](char a, char b) {
                         return std::tolower(static_cast<unsigned char>(a)) == b;
                     });
    if (!qbx) {
        info->setAtomicType(WdoAtomicRenameType::kNone);
        return info;
    }
    info->setAtomicType(WdoAtomicRenameType::kQbx);
    auto read = [&opts](const char* key) { return copyOf(opts ? opts->getString(key, "") : std::string()); };
    auto id = read("WDO_RENAME_OPTS_ATOMIC_RENAME_QBX_ACCESS_KEY_ID");
    auto secret = read("WDO_RENAME_OPTS_ATOMIC_RENAME_QBX_ACCESS_KEY_SECRET");
    auto token = read("WDO_RENAME_OPTS_ATOMIC_RENAME_QBX_SECURITY_TOKEN");
    auto provider = read("WDO_RENAME_OPTS_ATOMIC_RENAME_QBX_PROVIDER_ENDPOINT");
    auto format = read("WDO_RENAME_OPTS_ATOMIC_RENAME_QBX_PROVIDER_FORMAT");
    ProviderOptionsPtr credentials;
    if (!provider->empty()) {
        credentials = std::make_shared<WdoAuthStsCredentialsProviderOptions>(provider, format);
    } else if (!id->empty() || !secret->empty()) {
        credentials = std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(id, secret, token);
    } else {
        ctx->setError(WdoCode::InvalidParameter, "Init qbx credential failed.");
        return nullptr;
    }
    info->setQbxOptions(std::make_shared<WdoQbxOptions>(copyOf(config_->atomicRenameQbxEndpoint),
                                                        copyOf(config_->atomicRenameQbxTableName), credentials));
    return info;
}

// Storage classes ---------------------------------------------------------------------------

int8_t WdcStoreContext::getStorageClass(const StringPtr& name) {
    if (!name || name->empty()) {
        return 0;
    }
    for (const auto& entry : storageClassNames()) {
        if (entry.kvy && *entry.kvy == *name) {
            return entry.code;
        }
    }
    return 0;
}

int8_t WdcStoreContext::getS3StorageClass(const StringPtr& name) {
    if (!name || name->empty()) {
        return 0;
    }
    for (const auto& entry : storageClassNames()) {
        // The S3 dialect also accepts the Kvy names of the classes both dialects know.
        if ((entry.s3 && *entry.s3 == *name) || (entry.s3 && entry.kvy && *entry.kvy == *name)) {
            return entry.code;
        }
    }
    return 0;
}

StringPtr WdcStoreContext::fromStorageClass(int8_t code) {
    for (const auto& entry : storageClassNames()) {
        if (entry.code == code && entry.kvy) {
            return entry.kvy;
        }
    }
    return copyOf("");
}

StringPtr WdcStoreContext::fromS3StorageClass(int8_t code) {
    for (const auto& entry : storageClassNames()) {
        if (entry.code == code && entry.s3) {
            return entry.s3;
        }
    }
    return copyOf("");
}

int WdcStoreContext::getRestoreStatus(int state) { return state == 1 || state == 2 ? state : 0; }
