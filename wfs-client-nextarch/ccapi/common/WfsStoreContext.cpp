#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"

#include <arpa/inet.h>
#include <ctime>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/meta/call/WfsGatewayGetAssumeRoleTokenCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetFileLinkInfoCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetNamespaceAccessInfoCall.h"
#include "wfs-client-nextarch/core/user/WfsUserInfo.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"
#include "wfs-common-nextarch/core/util/WfsUrl.h"
#include "wfs-common-nextarch/core/util/WfsUtil.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomFastUrl.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomRandom.h"
#include "wirax-base/core/WcomTmpfileCleaner.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-store/core/WdoClientServices.h"
#include "wirax-store/core/WdoLoginUser.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoServerDefaults.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/WdoStrUtil.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"
#include "wirax-store/core/auth/WdoAuthStsCredentialsProviderOptions.h"
#include "wirax-store/core/http/WdoHttpClientOptions.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

StringPtr ctxText(const std::string& value) { return std::make_shared<std::string>(value); }
StringPtr ctxEmptyText() { return std::make_shared<std::string>(); }
const char* ctxShown(const StringPtr& value) { return value ? value->c_str() : kWcomNullText; }
bool ctxPresent(const StringPtr& value) { return value && !value->empty(); }
bool ctxContains(const StringPtr& value, const char* needle) {
    return value && value->find(needle) != std::string::npos;
}

// The service's built-in addresses and domains: one service address with its region, the
// domain of the service's endpoints, the older data-lake domain (whose region texts may
// carry a city name in place of its region id), and the form of the object store's
// internal endpoints.
constexpr const char* kServiceAddress = "100.67.0.12";
constexpr const char* kServiceAddressRegion = "cn-central-1";
constexpr const char* kKvyHdfsDomain = ".hdfs.kvycloud.net";
constexpr const char* kDataLakeDomain = ".tqr.kvycloud.net";
constexpr const char* kCityName = "harbour";
constexpr const char* kCityRegion = "cn-east-2";
constexpr const char* kInternalEndpointPrefix = "kvy-";
constexpr const char* kInternalEndpointSuffix = "-internal.kvycloud.net";
constexpr const char* kUserAgentFeature = "KVY-HDFS";

std::mutex& backendMutex() {
    static std::mutex mutex;
    return mutex;
}

// The temporary-file cleaner of every file-system store: made and started by the first
// store that enables it, stopped and joined at exit (or by stopCleanerService).
struct CleanerService {
    std::mutex mutex;
    std::shared_ptr<WcomTmpfileCleaner> cleaner;
    std::thread worker;

    void stop() {
        std::shared_ptr<WcomTmpfileCleaner> stopping;
        std::thread joining;
        {
            std::lock_guard<std::mutex> guard(mutex);
            stopping = std::move(cleaner);
            joining = std::move(worker);
        }
        if (stopping) {
            stopping->stop();
        }
        if (joining.joinable()) {
            joining.join();
        }
    }
    ~CleanerService() { stop(); }
};

CleanerService& cleanerService() {
    static CleanerService service;
    return service;
}

// A directory only this user may use: made with mode 0700 when missing; an existing one
// must be a real directory (not a link) owned by this user, and loses any group or other
// rights. Empty when that cannot be had.
StringPtr privateDir(const std::string& dir) {
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        LOG(WARNING) << "Cannot create private directory " << dir << ": " << std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        LOG(WARNING) << "Refusing directory " << dir << ": not a directory of this user";
        return nullptr;
    }
    if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) {
        LOG(WARNING) << "Cannot make directory " << dir << " private: " << std::strerror(errno);
        return nullptr;
    }
    return ctxText(dir);
}

std::string localAddress() {
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return kWcomNullText;
    }
    std::string found;
    std::string loopback;
    for (auto* it = list; it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        char buffer[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, buffer, sizeof(buffer)) == nullptr) {
            continue;
        }
        if ((ntohl(in->sin_addr.s_addr) >> 24) == 127) {
            if (loopback.empty()) loopback = buffer;
            continue;
        }
        found = buffer;
        break;
    }
    freeifaddrs(list);
    if (!found.empty()) return found;
    return loopback.empty() ? std::string(kWcomNullText) : loopback;
}

// Key ids are no secrets, but log lines show only their head.
std::string maskKeyId(const std::string& id) { return id.size() <= 4 ? std::string("****") : id.substr(0, 4) + "****"; }

StringPtr featuresWithProduct(std::string features) {
    if (features.find(kUserAgentFeature) == std::string::npos) {
        features += " ";
        features += kUserAgentFeature;
    }
    return ctxText(features);
}

// The capability ids of the file-system store, in the order they are declared.
struct CapEntry {
    int32_t id;
    const char* name;
};

constexpr CapEntry kMetaCapsHead[] = {
    {0x10001, "WDO_OPERATION_CAP_MKDIR"},           {0x10002, "WDO_OPERATION_CAP_REMOVE"},
    {0x10003, "WDO_OPERATION_CAP_GET_FILE_STATUS"}, {0x10004, "WDO_OPERATION_CAP_LIST_DIR"},
    {0x10005, "WDO_OPERATION_CAP_RENAME"},          {0x10007, "WDO_OPERATION_CAP_RENAME_ATOMIC"},
    {0x10009, "WDO_OPERATION_CAP_METRICS"},         {0x10065, "WDO_OPERATION_CAP_GET_CONTENT_SUMMARY"},
    {0x10066, "WDO_OPERATION_CAP_SET_OWNER"},       {0x10067, "WDO_OPERATION_CAP_SET_PERMISSION"},
    {0x10068, "WDO_OPERATION_CAP_SET_TIMES"},       {0x10069, "WDO_OPERATION_CAP_TRUNCATE"},
    {0x1006A, "WDO_OPERATION_CAP_CONCAT"},          {0x1006B, "WDO_OPERATION_CAP_GET_FILE_CHECKSUM"},
};

constexpr CapEntry kCompositeCrcCap = {0x1006D, "WDO_OPERATION_CAP_GET_FILE_CHECKSUM_COMPOSITE_CRC"};
constexpr CapEntry kMd5Md5CrcCap = {0x1006C, "WDO_OPERATION_CAP_GET_FILE_CHECKSUM_MD5MD5_CRC32"};

constexpr CapEntry kMetaCapsTail[] = {
    {0x10097, "WDO_OPERATION_CAP_GET_SERVER_DEFAULTS"},
    {0x10098, "WDO_OPERATION_CAP_RECOVER_LEASE"},
    {0x10099, "WDO_OPERATION_CAP_IS_FILE_CLOSED"},
    {0x1009A, "WDO_OPERATION_CAP_LIST_CORRUPT_FILE_BLOCKS"},
    {0x100C9, "WDO_OPERATION_CAP_CREATE_SNAPSHOT"},
    {0x100CA, "WDO_OPERATION_CAP_DELETE_SNAPSHOT"},
    {0x100CB, "WDO_OPERATION_CAP_RENAME_SNAPSHOT"},
    {0x100CC, "WDO_OPERATION_CAP_SNAPSHOT_DIFF"},
    {0x100CD, "WDO_OPERATION_CAP_ALLOW_SNAPSHOT"},
    {0x100CE, "WDO_OPERATION_CAP_DISALLOW_SNAPSHOT"},
    {0x1012D, "WDO_OPERATION_CAP_SET_META"},
    {0x1012E, "WDO_OPERATION_CAP_SET_ACL"},
    {0x1012F, "WDO_OPERATION_CAP_REMOVE_ACL"},
    {0x10130, "WDO_OPERATION_CAP_GET_ACL_STATUS"},
    {0x10131, "WDO_OPERATION_CAP_REMOVE_ACL_ENTRIES"},
    {0x10132, "WDO_OPERATION_CAP_MODIFY_ACL_ENTRIES"},
    {0x10191, "WDO_OPERATION_CAP_SET_XATTR"},
    {0x10192, "WDO_OPERATION_CAP_REMOVE_XATTR"},
    {0x10193, "WDO_OPERATION_CAP_GET_XATTRS"},
    {0x10194, "WDO_OPERATION_CAP_LIST_XATTRS"},
    {0x101F5, "WDO_OPERATION_CAP_CREATE_SYMLINK"},
    {0x101F6, "WDO_OPERATION_CAP_GET_LINK_TARGET"},
    {0x101F7, "WDO_OPERATION_CAP_GET_FILE_LINK_STATUS"},
    {0x10259, "WDO_OPERATION_CAP_MKNOD"},
    {0x1025A, "WDO_OPERATION_CAP_FALLOCATE"},
    {0x1025B, "WDO_OPERATION_CAP_SET_LOCK"},
    {0x1025C, "WDO_OPERATION_CAP_GET_LOCK"},
    {0x102C6, "WDO_OPERATION_CAP_SET_STORAGE_POLICY"},
    {0x102C7, "WDO_OPERATION_CAP_UNSET_STORAGE_POLICY"},
    {0x102C8, "WDO_OPERATION_CAP_GET_STORAGE_POLICY"},
    {0x102C9, "WDO_OPERATION_CAP_CHECK_STORAGE_POLICY"},
    {0x10321, "WDO_OPERATION_CAP_BATCH_JOB"},
    {0x20001, "WDO_OPERATION_CAP_OPEN"},
    {0x20002, "WDO_OPERATION_CAP_OPEN_WITH_CREATE"},
    {0x20003, "WDO_OPERATION_CAP_OPEN_WITH_OVERWRITE"},
    {0x20004, "WDO_OPERATION_CAP_OPEN_WITH_APPEND"},
    {0x20005, "WDO_OPERATION_CAP_OPEN_WITH_READ_ONLY"},
    {0x20006, "WDO_OPERATION_CAP_OPEN_WITH_RANDOM_WRITE"},
    {0x2000B, "WDO_OPERATION_CAP_OPEN_WITH_CREATE_ONLY_PARENT_EXIST"},
    {0x20033, "WDO_OPERATION_CAP_CLOSE"},
    {0x20065, "WDO_OPERATION_CAP_READ"},
    {0x20066, "WDO_OPERATION_CAP_PREAD"},
    {0x200C9, "WDO_OPERATION_CAP_WRITE"},
    {0x200CA, "WDO_OPERATION_CAP_FLUSH"},
    {0x2012D, "WDO_OPERATION_CAP_SEEK"},
    {0x2012E, "WDO_OPERATION_CAP_TELL"},
    {0x2012F, "WDO_OPERATION_CAP_GET_FILE_LENGTH"},
};

}  // namespace

WfsStoreContext::WfsStoreContext(std::shared_ptr<WdoStoreConfig> config, StringPtr uri)
    : WdoStoreContext(std::move(config), std::move(uri)),
      dataRole_(ctxText(kDataRole)),
      clientName_(ctxEmptyText()),
      bucket_(ctxEmptyText()),
      endpoint_(ctxEmptyText()),
      nsName_(ctxEmptyText()),
      requestUser_(ctxEmptyText()),
      kvyUser_(ctxEmptyText()),
      clientAddress_(ctxEmptyText()),
      region_(ctxEmptyText()),
      serviceCode_(ctxEmptyText()),
      dataProviderEndpoint_(ctxEmptyText()) {}

WfsStoreContext::~WfsStoreContext() { destroy(nullptr); }

void WfsStoreContext::destroy(std::shared_ptr<WdoStoreHandleCtx>) { VLOG(49) << "Destroy WfsStoreContext"; }

bool WfsStoreContext::hasCapOf(std::shared_ptr<WdoStoreHandleCtx>, int capability, StringPtr) {
    return capabilities && capabilities->hasCapOf(capability);
}

void WfsStoreContext::failWith(const std::shared_ptr<WdoStoreHandleCtx>& ctx, WfsCode code,
                               const std::string& message) {
    ctx->setStatus(std::make_shared<WfsStatus>(code, message));
}

void WfsStoreContext::init(std::shared_ptr<WdoStoreHandleCtx> ctx, std::shared_ptr<WdoLoginUser> user) {
    if (isConnected()) {
        failWith(ctx, WfsCode::IOError, "WfsFileSystem: already connected.");
        return;
    }
    auto url = std::make_shared<WfsUrl>(uriText ? uriText : ctxEmptyText());
    this->uri = url;
    url->init(ctx);
    if (!ctx->isOk() || !url->valid) {
        failWith(ctx, WfsCode::InvalidArgument, "Invalid uri");
        return;
    }
    wdofs_ = url->scheme && *url->scheme == "tqr";

    config_ = std::make_shared<WfsStoreConfig>();
    config_->loadFrom(ctx, std::dynamic_pointer_cast<WdoStoreConfig>(config), url->scheme, url->bucket);
    if (!ctx->isOk()) {
        return;
    }
    if (ctxPresent(url->endpoint)) {
        bucket_ = url->bucket;
        // The endpoint is the rest of the authority, port included.
        endpoint_ = url->port > 0 ? ctxText(*url->endpoint + ":" + std::to_string(url->port)) : url->endpoint;
    } else {
        bucket_ = url->host ? url->host : ctxEmptyText();
        endpoint_ = ctxText(config_->endpoint);
    }
    if (endpoint_->empty() && config_->httpAddress.empty()) {
        failWith(ctx, WfsCode::InvalidArgument, "No endpoint or http-address provided");
        return;
    }
    if (!user || !user->userName) {
        failWith(ctx, WfsCode::InvalidArgument, "WiraxFS user shouldn't be NULL.");
        return;
    }
    nsName_ = ctxText(config_->getName());
    requestUser_ = user->userName;
    kvyUser_ = ctxText(config_->user);
    clientAddress_ = ctxText(config_->clientAddress);
    signerVersion_ = guessSignerVersion();

    serviceCode_ = guessServiceCode();
    region_ = guessRegion();
    VLOG(2) << "signerVersion: " << signerVersion_ << ", serviceCode: " << ctxShown(serviceCode_)
            << ", region: " << ctxShown(region_);

    initCredentialInfo(ctx);
    if (!ctx->isOk()) {
        return;
    }
    initCapSet(ctx);
    initClientService(ctx);
    startCleanerService(ctx);
    initUser(ctx);
    if (!ctx->isOk()) {
        return;
    }
    initClientName(ctx);
    initWorkingDir(ctx);

    if (wdofs_) {
        namespaceInfo_ = getWfsNamespaceInfo(ctx, getWdcObjectEndpoint());
    } else {
        auto info = std::make_shared<WfsNamespaceInfo>();
        info->dataUri = url->getRoot();
        info->dataEndpoint = getWdcObjectEndpoint();
        info->connectionSupportMode = ctxText("ENDPOINT");
        namespaceInfo_ = std::move(info);
    }
    dataProviderEndpoint_ = guessDataProviderEndpoint();
    VLOG(2) << "dataProviderEndpoint: " << ctxShown(dataProviderEndpoint_);
    if (!ctx->isOk()) {
        LOG(WARNING) << "Failed to get namespace access info, errMsg " << ctx->getStatus()->toString();
        return;
    }
    if (!namespaceInfo_ || !ctxPresent(namespaceInfo_->dataUri)) {
        ctx->setStatus(WfsStatus::InvalidArgument("data uri is empty"));
        return;
    }
    initBackendService(ctx);
    if (!ctx->isOk()) {
        LOG(WARNING) << "Failed to init cloud backend, errMsg " << ctx->getStatus()->toString();
        return;
    }
    auto options = getWfsHttpOptions(nullptr, false);
    VLOG(2) << "Successfully init " << ctxShown(uriText) << " with user=" << ctxShown(requestUser_)
            << ", dataUri=" << ctxShown(namespaceInfo_->dataUri)
            << ", dataEndpoint=" << ctxShown(namespaceInfo_->dataEndpoint)
            << ", accessMethod=" << ctxShown(options->getAccessMethod())
            << ", accessTo=" << ctxShown(options->getEndpoint());
    connected_.store(true, std::memory_order_release);
}

void WfsStoreContext::initCredentialInfo(const std::shared_ptr<WdoStoreHandleCtx>& ctx) {
    const auto& c = *config_;
    if (!c.providerEndpoint.empty()) {
        credentialOptions_ = std::make_shared<WdoAuthStsCredentialsProviderOptions>(ctxText(c.providerEndpoint),
                                                                                    ctxText(c.providerFormat));
    } else if (c.accessKeyId.empty() && c.accessKeySecret.empty()) {
        ctx->setError(WdoCode::InvalidParameter, "Init credential failed");
        return;
    } else {
        credentialOptions_ = std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(
            ctxText(c.accessKeyId), ctxText(c.accessKeySecret), ctxText(c.securityToken));
    }
    if (!c.secondaryProviderEndpoint.empty()) {
        secondaryCredentialOptions_ = std::make_shared<WdoAuthStsCredentialsProviderOptions>(
            ctxText(c.secondaryProviderEndpoint), ctxText(c.secondaryProviderFormat));
    } else if (!c.secondaryAccessKeyId.empty() || !c.secondaryAccessKeySecret.empty()) {
        secondaryCredentialOptions_ = std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(
            ctxText(c.secondaryAccessKeyId), ctxText(c.secondaryAccessKeySecret), ctxText(c.secondarySecurityToken));
    }
}

void WfsStoreContext::initCapSet(const std::shared_ptr<WdoStoreHandleCtx>&) {
    auto& caps = *capabilities;
    for (const auto& cap : kMetaCapsHead) {
        caps.setCap(cap.id, cap.name);
    }
    const std::string& mode = config_->checksumCombineMode;
    if (mode == "COMPOSITE_CRC") {
        VLOG(99) << "Support COMPOSITE_CRC checksum";
        caps.setCap(kCompositeCrcCap.id, kCompositeCrcCap.name);
    } else if (mode == "MD5MD5CRC") {
        VLOG(99) << "Support MD5MD5_CRC32 checksum";
        caps.setCap(kMd5Md5CrcCap.id, kMd5Md5CrcCap.name);
    } else {
        VLOG(1) << "Unknown checksum mode " << mode << ", will use default COMPOSITE_CRC";
        caps.setCap(kCompositeCrcCap.id, kCompositeCrcCap.name);
    }
    for (const auto& cap : kMetaCapsTail) {
        caps.setCap(cap.id, cap.name);
    }
}

void WfsStoreContext::initClientService(const std::shared_ptr<WdoStoreHandleCtx>&) {
    const auto& c = *config_;
    WdoClientServices::start({c.rpcThreadConcurrency, c.uploadAsyncEnable, c.downloadAsyncEnable, c.asyncExecutorNumber,
                              c.uploadThreadConcurrency, c.uploadAsyncConcurrency, c.uploadQueueSize,
                              c.downloadThreadConcurrency, c.downloadAsyncConcurrency, c.downloadQueueSize,
                              config_->getMemoryPoolSizeMb(), c.memoryIoBufferSizeMaxRatio,
                              c.memoryIoBufferSizeMinRatio});
}

void WfsStoreContext::startCleanerService(const std::shared_ptr<WdoStoreHandleCtx>&) {
    const auto& c = *config_;
    // Temporary files go to a directory of this user's own under each configured one, so
    // neither the writers nor the cleaner ever act in a directory others can write to.
    tmpDirs_ = std::make_shared<std::vector<StringPtr>>();
    const auto configured = config_->getTmpDataDirs();
    for (const auto& dir : *configured) {
        if (dir->empty() || (*dir)[0] != '/') {
            LOG(WARNING) << "Invalid temp dir " << *dir << " for temp file cleaner";
            continue;
        }
        std::string own = *dir;
        while (own.size() > 1 && own.back() == '/') own.pop_back();
        own += (own == "/" ? "" : "/") + std::string("wiraxfs-") + std::to_string(geteuid());
        if (auto checked = privateDir(own)) {
            tmpDirs_->push_back(std::move(checked));
        }
    }
    if (!c.tmpDataCleanerEnable) {
        VLOG(99) << " Disabled tmp file cleaner thread.";
        return;
    }
    auto& service = cleanerService();
    std::shared_ptr<WcomTmpfileCleaner> cleaner;
    {
        std::lock_guard<std::mutex> guard(service.mutex);
        if (!service.cleaner) {
            VLOG(99) << "Tmp file cleaner enabled, start cleaner with min clean hour " << c.tmpDataCleanerMinHour;
            service.cleaner = std::make_shared<WcomTmpfileCleaner>(c.tmpDataCleanerMinHour, ctxText(kTmpFilePrefix));
            service.worker = std::thread([started = service.cleaner] { started->workThread(); });
        }
        cleaner = service.cleaner;
    }
    cleaner->addDirs(tmpDirs_);
}

std::shared_ptr<WcomTmpfileCleaner> WfsStoreContext::getTmpCleaner() {
    auto& service = cleanerService();
    std::lock_guard<std::mutex> guard(service.mutex);
    return service.cleaner;
}

void WfsStoreContext::stopCleanerService() { cleanerService().stop(); }

void WfsStoreContext::initUser(const std::shared_ptr<WdoStoreHandleCtx>& ctx) {
    if (!ctxPresent(requestUser_)) {
        if (userInfo_) {
            return;
        }
        LOG(WARNING) << "User info is empty, request.user or request.token must be set properly";
        failWith(ctx, WfsCode::IOError, "request.user or request.token must be set properly");
        return;
    }
    userInfo_ = std::make_shared<WfsUserInfo>();
    auto status = userInfo_->parse(requestUser_);
    if (status && status->getCode() != WfsCode::Ok) {
        ctx->setStatus(status);
    }
}

void WfsStoreContext::initClientName(const std::shared_ptr<WdoStoreHandleCtx>&) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    clientName_ =
        ctxText("H" + localAddress() + "s" + std::to_string(seconds) + "r" + std::to_string(thread_safe_rand_uint32()) +
                "p" + std::to_string(getpid()) + "t" + std::to_string(static_cast<unsigned long>(pthread_self())));
    VLOG(10) << "FileSystem clientName is " << *clientName_;
}

void WfsStoreContext::initWorkingDir(const std::shared_ptr<WdoStoreHandleCtx>&) { setWorkingDir(getHomeDirectory()); }

std::shared_ptr<WfsNamespaceInfo> WfsStoreContext::getWfsNamespaceInfo(const std::shared_ptr<WdoStoreHandleCtx>& ctx,
                                                                       const StringPtr& dataEndpoint) {
    auto handle = std::make_shared<WfsStoreHandleCtx>();
    auto call = std::make_shared<WfsGetNamespaceAccessInfoCall>(getWfsHttpOptions(nullptr, false));
    call->execute(handle);
    if (!handle->isOk()) {
        ctx->setStatus(handle->getWfsStatus());
        return nullptr;
    }
    auto response = call->getResponse();
    auto info = std::make_shared<WfsNamespaceInfo>();
    info->dataUri = response->getDataUri();
    info->dataEndpoint = ctxPresent(dataEndpoint) ? dataEndpoint : response->getDataEndpoint();
    info->httpAddress = response->getHttpAddress();
    info->rpcAddress = response->getRpcAddress();
    info->connectionSupportMode = response->getConnectionSupportMode();
    info->uid = response->getUid();
    return info;
}

void WfsStoreContext::initBackendService(const std::shared_ptr<WdoStoreHandleCtx>& ctx) {
    std::lock_guard<std::mutex> guard(backendMutex());
    if (backendService_) {
        failWith(ctx, WfsCode::Corruption, "Cloud backend has been initialized");
        return;
    }
    WfsBackendConf conf;
    conf.backendUri = namespaceInfo_->dataUri;
    conf.objectStoreConfig = getWdcStoreConfig(ctx, nullptr);
    if (!ctx->isOk()) {
        return;
    }
    backendService_ = std::make_shared<WfsCloudBackendService>(conf);
    auto status = backendService_->init();
    if (status && status->getCode() != WfsCode::Ok) {
        ctx->setStatus(status);
    }
}

std::shared_ptr<WfsCloudBackendService> WfsStoreContext::getBackendService() {
    if (!isConnected()) {
        LOG(WARNING) << "Fail to get cloud backend as filesystem is not connected";
        return nullptr;
    }
    if (!backendService_) {
        LOG(WARNING) << "Fail to get cloud backend as filesystem, cloud backend is not initialized";
        return nullptr;
    }
    return backendService_;
}

bool WfsStoreContext::isAsync() const { return config_ && config_->asyncEnable; }

bool WfsStoreContext::isReaderVerifyChecksum() const { return config_ && config_->readVerifyChecksumEnable; }

int32_t WfsStoreContext::guessSignerVersion() const {
    const int32_t version = config_ ? config_->signerVersion : 0;
    return version == 0 ? 4 : version;
}

bool WfsStoreContext::isWdofsHasUid() const { return wdofs_ && namespaceInfo_ && ctxPresent(namespaceInfo_->uid); }

WfsStoreContext::StringPtr WfsStoreContext::getBackendUri() const {
    return namespaceInfo_ ? namespaceInfo_->dataUri : nullptr;
}

WfsStoreContext::StringPtr WfsStoreContext::getHomeDirectory() const {
    return ctxText("/user/" + (userInfo_ ? userInfo_->kerberosName.serviceName : std::string()));
}

WfsStoreContext::StringPtr WfsStoreContext::getWorkingDir() {
    std::lock_guard<std::mutex> guard(workingDirMutex_);
    return workingDir_;
}

void WfsStoreContext::setWorkingDir(StringPtr dir) {
    std::lock_guard<std::mutex> guard(workingDirMutex_);
    workingDir_ = std::move(dir);
}

int64_t WfsStoreContext::serverDefaultsClockMs() {
    // The coarse monotonic clock: a few milliseconds of resolution are plenty for a validity
    // period, and a cache hit is read on every call.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::shared_ptr<WdoServerDefaults> WfsStoreContext::getServerDefaults() const {
    auto entry = serverDefaults_.load();
    return entry ? entry->defaults : nullptr;
}

int64_t WfsStoreContext::getServerDefaultsLastUpdateMs() const {
    auto entry = serverDefaults_.load();
    return entry ? entry->storedMs : 0;
}

void WfsStoreContext::setServerDefaults(std::shared_ptr<WdoServerDefaults> defaults) {
    serverDefaults_.store(std::make_shared<const ServerDefaultsEntry>(
        ServerDefaultsEntry{std::move(defaults), serverDefaultsClockMs()}));
}

bool WfsStoreContext::unregisterOpenedOutputStream() {
    if (openedOutputStream_ > 0) {
        --openedOutputStream_;
    }
    return openedOutputStream_ == 0;
}

uint8_t WfsStoreContext::convertWdoStoragePolicy(uint8_t id) {
    return (id >= 65 && id <= 69) || (id >= 80 && id <= 82) ? id : 0;
}

uint8_t WfsStoreContext::convertToWdoStoragePolicy(uint8_t id) { return convertWdoStoragePolicy(id); }

// Per-request options --------------------------------------------------------------------

std::shared_ptr<WfsHttpOptions> WfsStoreContext::getWfsHttpOptions(
    const std::shared_ptr<WdoOperationOptions>& operationOptions, bool endpointOnly) {
    const auto& c = *config_;
    StringPtr endpoint = endpoint_;
    if (!endpointOnly && !ctxPresent(endpoint)) {
        endpoint = ctxText(c.httpAddress);
    }
    ProviderOptionsPtr credentials = credentialOptions_;
    if (operationOptions && operationOptions->credentialsProviderOptions) {
        credentials = operationOptions->credentialsProviderOptions;
    }
    auto options = std::make_shared<WfsHttpOptions>(endpoint, credentials);
    if (endpointOnly) {
        options->setAccessMethod(ctxText("ENDPOINT"));
    } else if (!c.httpAddress.empty()) {
        options->setHttpAddress(ctxText(c.httpAddress));
        options->setAccessMethod(ctxText("HTTP"));
    } else if (namespaceInfo_ && ctxContains(namespaceInfo_->connectionSupportMode, "HTTP") &&
               ctxPresent(namespaceInfo_->httpAddress)) {
        options->setHttpAddress(namespaceInfo_->httpAddress);
        options->setAccessMethod(ctxText("HTTP"));
    } else {
        options->setAccessMethod(ctxText("ENDPOINT"));
    }
    options->setMaxConnsPerHost(c.maxConnectionsPerHost);
    options->setRetryCount(c.retryCount);
    options->setRetryInterval(c.retryIntervalMillisecond);
    options->setConnectionTimeout(c.connectionTimeoutMillisecond);
    options->setTimeout(c.timeoutMillisecond);
    options->setIdleTimeout(c.idleTimeoutMillisecond);
    options->setEnableHttps(c.httpsEnable);
    options->setEnableMd5(c.checksumMd5Enable);
    options->setEnableCrc64(c.checksumCrc64Enable);
    options->setSecondLevelDomain(c.secondLevelDomainEnable);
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
    options->setSignerVersion(c.signerVersion != 0 ? c.signerVersion : signerVersion_);
    options->setRegion(!c.region.empty() ? ctxText(c.region) : region_);
    options->setService(!c.serviceCode.empty() ? ctxText(c.serviceCode) : serviceCode_);
    options->setSecondaryCredentialProviderOptions(secondaryCredentialOptions_);
    options->setSecondaryEndpoint(ctxText(c.secondaryEndpoint));
    options->setSecondarySecondLevelDomain(c.secondarySecondLevelDomainEnable);
    options->setBucket(bucket_);
    options->setNsName(nsName_);
    options->setRequestUser(requestUser_);
    options->setKvyUser(kvyUser_);
    options->setClientAddress(clientAddress_);
    options->setClientName(clientName_);
    options->setUseNewClientVersion(c.clientModeEnabled);
    options->setRequestHeaders(getHttpRequestHeaders(operationOptions));
    if (operationOptions) {
        for (std::string_view key :
             {WdoOperationOptions::kCallerContext, WdoOperationOptions::kCallerContextSignature}) {
            const std::string name(key);
            auto it = operationOptions->getAll().find(name);
            if (it != operationOptions->getAll().end()) {
                options->setString(name, it->second);
            }
        }
    }
    return options;
}

WfsStoreContext::HeaderMapPtr WfsStoreContext::getHttpRequestHeaders(
    const std::shared_ptr<WdoOperationOptions>& operationOptions) {
    auto headers = std::make_shared<std::unordered_map<std::string, StringPtr>>();
    auto apply = [&headers](const std::string& module, const std::string& features, const std::string& extended) {
        if (!module.empty()) {
            (*headers)[USER_AGENT_MODULE_KEY] = ctxText(module);
            (*headers)[USER_AGENT_FEATURES_KEY] = featuresWithProduct(features);
        }
        if (!extended.empty()) {
            (*headers)[USER_AGENT_EXTENDED_KEY] = ctxText(extended);
        }
    };
    if (config_) {
        apply(config_->userAgentModule, config_->userAgentFeatures, config_->userAgentExtended);
    }
    if (operationOptions) {
        auto& values = operationOptions->getAll();
        auto read = [&values](const char* key) {
            auto it = values.find(key);
            return it != values.end() ? it->second : std::string();
        };
        apply(read("user-agent-module"), read("user-agent-features"), read("user-agent-extended"));
    }
    return headers;
}

void WfsStoreContext::resetTimeout(const std::shared_ptr<WfsHttpOptions>& options, const StringPtr& requestType) {
    if (!options || !config_ || !requestType) {
        return;
    }
    options->setTimeout(config_->getOperationTimeout(requestType));
}

// Endpoints, region and the object-store configuration ------------------------------------

WfsStoreContext::StringPtr WfsStoreContext::guessRegion() {
    if (!config_->region.empty()) {
        return ctxText(config_->region);
    }
    const std::string& endpoint = endpoint_ ? *endpoint_ : std::string();
    if (endpoint.empty()) {
        return ctxEmptyText();
    }
    if (endpoint.find(kServiceAddress) != std::string::npos) {
        return ctxText(kServiceAddressRegion);
    }
    auto regionBefore = [&endpoint](const char* domain) {
        std::string head = endpoint.substr(0, endpoint.find(domain));
        const auto dot = head.rfind('.');
        return dot == std::string::npos ? head : head.substr(dot + 1);
    };
    if (endpoint.find(kKvyHdfsDomain) != std::string::npos) {
        return ctxText(regionBefore(kKvyHdfsDomain));
    }
    if (endpoint.find(kDataLakeDomain) != std::string::npos) {
        std::string region = regionBefore(kDataLakeDomain);
        return ctxText(region.find(kCityName) != std::string::npos ? std::string(kCityRegion) : region);
    }
    return ctxEmptyText();
}

WfsStoreContext::StringPtr WfsStoreContext::guessServiceCode() {
    if (!config_->serviceCode.empty()) {
        return ctxText(config_->serviceCode);
    }
    if (!wdofs_) {
        return ctxText("kvy");
    }
    if (ctxContains(endpoint_, kServiceAddress) || ctxContains(endpoint_, kKvyHdfsDomain)) {
        return ctxText("kvy");
    }
    if (ctxContains(endpoint_, kDataLakeDomain)) {
        return ctxText("tqr");
    }
    return ctxText("kvy");
}

WfsStoreContext::StringPtr WfsStoreContext::guessDataProviderEndpoint() {
    const auto& c = *config_;
    if (!wdofs_ || !namespaceInfo_ || !ctxPresent(namespaceInfo_->uid)) {
        return ctxText(c.providerEndpoint);
    }
    if (!c.dataProviderEndpoint.empty()) {
        return ctxText(c.dataProviderEndpoint);
    }
    if (!c.dataAccessKeyId.empty() || !c.dataAccessKeySecret.empty()) {
        return ctxEmptyText();
    }
    return ctxText("provider://" + getDataCredentialPluginName());
}

WfsStoreContext::StringPtr WfsStoreContext::getWdcObjectEndpoint() {
    if (!config_->dataEndpoint.empty()) {
        LOG(INFO) << "Data endpoint is explicitly configured as " << config_->dataEndpoint;
        return ctxText(config_->dataEndpoint);
    }
    const std::string& endpoint = endpoint_ ? *endpoint_ : std::string();
    const auto at = endpoint.find(kKvyHdfsDomain);
    if (at != std::string::npos) {
        auto result = ctxText(kInternalEndpointPrefix + endpoint.substr(0, at) + kInternalEndpointSuffix);
        VLOG(99) << "Tqr endpoint " << endpoint << ", backend endpoint " << *result;
        return result;
    }
    LOG(INFO) << "Data endpoint leave as is " << endpoint;
    return endpoint_;
}

std::shared_ptr<WdcStoreConfig> WfsStoreContext::getWdcStoreConfig(const std::shared_ptr<WdoStoreHandleCtx>& ctx,
                                                                   const std::shared_ptr<WfsHttpOptions>& options) {
    const auto& c = *config_;
    auto wdc = std::make_shared<WdcStoreConfig>();
    for (const auto& [key, value] : config_->getAll()) {
        if (key.rfind("fs.kvy", 0) == 0 || key.rfind("fs.wdo", 0) == 0) {
            wdc->setString(key, value);
        }
    }
    wdc->setString("fs.kvy.endpoint",
                   namespaceInfo_ && namespaceInfo_->dataEndpoint ? *namespaceInfo_->dataEndpoint : std::string());
    if (isWdofsHasUid()) {
        if (ctxPresent(dataProviderEndpoint_)) {
            auto handle = std::make_shared<WfsStoreHandleCtx>();
            getDataCredential(handle);
            if (!handle->isOk()) {
                ctx->setStatus(handle->getStatus());
                return nullptr;
            }
            wdc->setString("fs.kvy.provider.endpoint", *dataProviderEndpoint_);
            wdc->setString("fs.kvy.provider.format", c.dataProviderFormat);
            VLOG(43) << "init data credential with provider endpoint: " << *dataProviderEndpoint_;
        } else if (!c.dataAccessKeyId.empty() || !c.dataAccessKeySecret.empty()) {
            wdc->setString("fs.kvy.accessKeyId", c.dataAccessKeyId);
            wdc->setString("fs.kvy.accessKeySecret", c.dataAccessKeySecret);
            wdc->setString("fs.kvy.securityToken", c.dataSecurityToken);
            VLOG(43) << "init data credential with ak: " << maskKeyId(c.dataAccessKeyId);
        } else {
            ctx->setError(WdoCode::InvalidParameter, "data credential config invalid");
            return nullptr;
        }
    } else {
        if (ctxPresent(dataProviderEndpoint_)) {
            wdc->setString("fs.kvy.provider.endpoint", c.providerEndpoint);
            wdc->setString("fs.kvy.provider.format", c.providerFormat);
            VLOG(43) << "init data credential with provider endpoint: " << c.providerEndpoint;
        } else if (!c.accessKeyId.empty() || !c.accessKeySecret.empty()) {
            wdc->setString("fs.kvy.accessKeyId", c.accessKeyId);
            wdc->setString("fs.kvy.accessKeySecret", c.accessKeySecret);
            wdc->setString("fs.kvy.securityToken", c.securityToken);
            VLOG(43) << "init data credential with ak: " << maskKeyId(c.accessKeyId);
        } else {
            ctx->setError(WdoCode::InvalidParameter, "data credential config invalid");
            return nullptr;
        }
    }
    wdc->setString("fs.kvy.http.impl", c.httpImpl);
    wdc->setInt32("fs.kvy.max.connections.per.host", c.maxConnectionsPerHost);
    wdc->setInt32("fs.kvy.retry.count", c.retryCount);
    wdc->setInt32("fs.kvy.retry.interval.millisecond", c.retryIntervalMillisecond);
    wdc->setInt32("fs.kvy.connection.timeout.millisecond", c.connectionTimeoutMillisecond);
    wdc->setInt32("fs.kvy.timeout.millisecond", c.timeoutMillisecond);
    wdc->setInt32("fs.kvy.io.timeout.millisecond", c.ioTimeoutMillisecond);
    wdc->setInt32("fs.kvy.idle.timeout.millisecond", c.idleTimeoutMillisecond);
    wdc->setBool("fs.kvy.https.enable", c.httpsEnable);
    wdc->setBool("fs.kvy.checksum.md5.enable", c.checksumMd5Enable);
    wdc->setBool("fs.kvy.checksum.crc64.enable", c.checksumCrc64Enable);
    wdc->setBool("fs.kvy.second.level.domain.enable", c.secondLevelDomainEnable);
    wdc->setInt32("fs.kvy.signer.version", guessSignerVersion());
    wdc->setString("fs.kvy.region", region_ ? *region_ : std::string());
    wdc->setBool("fs.kvy.download.async.enable", c.downloadAsyncEnable);
    wdc->setBool("fs.kvy.upload.async.enable", c.uploadAsyncEnable);
    wdc->setBool("fs.kvy.upload.sendfile.enable", c.uploadSendfileEnable);
    wdc->setInt32("fs.kvy.async.executor.number", c.asyncExecutorNumber);
    wdc->setInt32("fs.kvy.download.async.concurrency", c.downloadAsyncConcurrency);
    wdc->setInt32("fs.kvy.upload.async.concurrency", c.uploadAsyncConcurrency);
    wdc->setBool("fs.wdo.metrics.file.enable", c.metricsFileEnable);
    wdc->setInt32("fs.wdo.metrics.level", c.metricsLevel);
    wdc->setInt32("fs.wdo.metrics.file.interval.sec", c.metricsFileIntervalSec);
    wdc->setString("fs.wdo.metrics.file.dir", c.metricsFileDir);
    wdc->setString("fs.wdo.metrics.process.name", c.metricsProcessName);
    wdc->setInt64("fs.wdo.metrics.file.json.size", c.metricsFileJsonSize);
    wdc->setInt64("fs.wdo.metrics.dynamic.label.size", c.metricsDynamicLabelSize);
    wdc->setInt64("fs.wdo.metrics.summary.window.seconds", c.metricsSummaryWindowSeconds);
    wdc->setBool("fs.wdo.metrics.file.clean.enable", c.metricsFileCleanEnable);
    wdc->setString("fs.wdo.metrics.file.conf.dir", c.metricsFileConfDir);
    wdc->setInt32("fs.wdo.metrics.file.number", c.metricsFileNumber);
    wdc->setBool("fs.wdo.metrics.file.pid.enable", c.metricsFilePidEnable);
    wdc->setBool("fs.wdo.metrics.file.pid.append.enable", c.metricsFilePidAppendEnable);
    wdc->setBool("fs.wdo.metrics.vlog.enable", c.metricsVlogEnable);
    wdc->setBool("fs.wdo.metrics.summary.enable", c.metricsSummaryEnable);
    wdc->setInt64("fs.wdo.memory.pool.size.max.mb", config_->getMemoryPoolSizeMb());
    wdc->setDouble("fs.wdo.memory.io.buffer.size.max.ratio", c.memoryIoBufferSizeMaxRatio);
    wdc->setDouble("fs.wdo.memory.io.buffer.size.min.ratio", c.memoryIoBufferSizeMinRatio);
    wdc->setString("fs.kvy.user.agent.module", c.userAgentModule);
    wdc->setString("fs.kvy.user.agent.features", *featuresWithProduct(c.userAgentFeatures));
    wdc->setString("fs.kvy.user.agent.extended", c.userAgentExtended);
    if (options && ctxPresent(options->getTenant())) {
        wdc->setString("WDO_KVY_HDFS_OPTS_TENANT", *options->getTenant());
    }
    return wdc;
}

// Data credentials ---------------------------------------------------------------------------

std::string WfsStoreContext::getDataCredentialPluginName() const {
    // One plugin per namespace, account and gateway, so two stores never share each other's
    // gateway account. '?' would start a provider query, so it is kept out of the name.
    std::string name = std::string(kDataRole) + ":" + (nsName_ ? *nsName_ : std::string()) + ":" +
                       (namespaceInfo_ && namespaceInfo_->uid ? *namespaceInfo_->uid : std::string()) + "@" +
                       (endpoint_ ? *endpoint_ : std::string());
    std::string safe;
    for (char ch : name) {
        if (ch == '?') {
            safe += "%3F";
        } else {
            safe += ch;
        }
    }
    return safe;
}

std::shared_ptr<WdoAuthStsCredentialsProviderOptions> WfsStoreContext::getDataCredential(
    const std::shared_ptr<WdoStoreHandleCtx>& ctx) {
    VLOG(99) << "getDataCredential start, isWdofs " << (wdofs_ ? 1 : 0) << ", uid "
             << ctxShown(namespaceInfo_ ? namespaceInfo_->uid : nullptr);
    if (!wdofs_ || !namespaceInfo_ || !ctxPresent(namespaceInfo_->uid)) {
        failWith(ctx, WfsCode::NotImplemented,
                 "shouldn't here, getDataCredential only support if isWdofs and uid is not empty");
        return nullptr;
    }
    if (!namespaceInfo_->dataUri) {
        LOG(WARNING) << "shouldn't here, nsInfo dataUri is null";
        failWith(ctx, WfsCode::NotImplemented, "shouldn't here, nsInfo dataUri is null");
        return nullptr;
    }
    auto gatewayOptions = getWfsHttpOptions(nullptr, true);
    if (!ctxPresent(gatewayOptions->getEndpoint())) {
        failWith(ctx, WfsCode::NotImplemented, "gateway endpoint shouldn't be empty");
        return nullptr;
    }
    const std::string name = getDataCredentialPluginName();
    // The registry keeps the function, and with it this context, until the process ends.
    auto self = shared_from_this();
    auto plugin = [self, gatewayOptions](std::shared_ptr<WdoHandleCtx> callerCtx, WdoTavlonMetaClient::OptionsPtr,
                                         WdoTavlonMetaClient::CredentialsPtr,
                                         bool) -> WdoTavlonMetaClient::CredentialsPtr {
        VLOG(3) << "getDataCredential from " << ctxShown(gatewayOptions->getEndpoint())
                << ", current time: " << CommonTimer::currentTimeMillis()
                << ", lastExpiration: " << self->lastDataTokenExpiration_.load();
        auto handle = std::make_shared<WfsStoreHandleCtx>();
        auto call = std::make_shared<WfsGatewayGetAssumeRoleTokenCall>(gatewayOptions);
        call->setAccountId(self->namespaceInfo_->uid);
        call->setInternalDstId(ctxText(WcomFastUrl(*self->namespaceInfo_->dataUri).getBucket()));
        call->execute(handle);
        if (!handle->isOk()) {
            callerCtx->setStatus(handle->getWfsStatus());
            LOG(WARNING) << "Failed to getDataCredential, errMsg " << callerCtx->getStatus()->toString();
            return nullptr;
        }
        const int64_t expiration = call->getExpiration();
        self->lastDataTokenExpiration_.store(expiration);
        auto credentials = call->getCredentialInfo();
        LOG(INFO) << "getDataCredential from " << ctxShown(gatewayOptions->getEndpoint())
                  << ", current time: " << CommonTimer::currentTimeMillis() << ", token expiration time: " << expiration
                  << ", token accessKeyId: "
                  << (credentials && credentials->accessKeyId ? maskKeyId(*credentials->accessKeyId)
                                                              : std::string(kWcomNullText));
        return credentials;
    };
    WdoTavlonMetaClient::registerPlugin(name, plugin);
    VLOG(99) << "Register plugin " << name << " successfully.";
    return std::make_shared<WdoAuthStsCredentialsProviderOptions>(ctxText("provider://" + name), ctxText("JSON"));
}

// Path resolution ------------------------------------------------------------------------

std::shared_ptr<WdoPath> WfsStoreContext::resolveUri(std::shared_ptr<WdoStoreHandleCtx> ctx, StringPtr path) {
    if (!ctxPresent(path)) {
        ctx->setStatus(std::make_shared<WfsStatus>(WfsCode::InvalidArgument, "Empty path", ""));
        return nullptr;
    }
    StringPtr standard;
    if ((*path)[0] == '/') {
        standard = WfsUrl::getStandardPath(ctx, path);
    } else if (path->find("://") != std::string::npos) {
        auto url = std::make_shared<WfsUrl>(path);
        url->init(ctx);
        if (!ctx->isOk()) {
            return nullptr;
        }
        auto own = WfsUrl::getStandardPath(ctx, url->getPath());
        if (!ctx->isOk()) {
            return nullptr;
        }
        url->setPath(own);
        return url;
    } else {
        auto joined = WfsUrl::CanonicalizePath(WfsUrl::GetAbsPath(getWorkingDir(), path));
        if (!joined) {
            ctx->setStatus(WfsStatus::InvalidArgument("Path is not a valid filename"));
            return nullptr;
        }
        standard = WfsUrl::getStandardPath(ctx, joined);
    }
    if (!ctx->isOk()) {
        return nullptr;
    }
    auto url = std::make_shared<WfsUrl>(uriText);
    url->init(ctx);
    if (!ctx->isOk()) {
        return nullptr;
    }
    url->setPath(standard);
    return url;
}

namespace {

// Replaces a leading part of path that a resolved prefix of the table names, on whole
// components only: "/a" rewrites "/a" and "/a/b", never "/ab".
std::string applyTable(std::string path, const std::map<std::string, std::string>& table) {
    for (const auto& [from, to] : table) {
        if (from == to || path.compare(0, from.size(), from) != 0) {
            continue;
        }
        if (path.size() == from.size() || path[from.size()] == '/') {
            path = to + path.substr(from.size());
        }
    }
    return path;
}

// The target of a link at linkPath, absolute: a relative target is taken from the link's
// parent directory.
std::string absoluteTarget(const std::string& linkPath, const std::string& target) {
    if (!target.empty() && target[0] == '/') {
        return target;
    }
    const auto slash = linkPath.rfind('/');
    std::string parent = slash == std::string::npos || slash == 0 ? std::string("/") : linkPath.substr(0, slash);
    auto joined = WfsUrl::CanonicalizePath(std::make_shared<std::string>(parent + "/" + target));
    return joined ? *joined : parent + "/" + target;
}

}  // namespace

WfsStoreContext::StringPtr WfsStoreContext::resolvePrefix(
    const std::shared_ptr<WfsStoreHandleCtx>& ctx, const std::string& prefix, std::map<std::string, std::string>& table,
    const std::shared_ptr<WdoOperationOptions>& operationOptions) {
    auto known = table.find(prefix);
    if (known != table.end()) {
        return ctxText(known->second);
    }
    std::string current = applyTable(prefix, table);
    for (int links = 0;; ++links) {
        auto call = std::make_shared<WfsGetFileLinkInfoCall>(getWfsHttpOptions(operationOptions, false));
        call->setPath(WfsUrl::getPathFromUrl(ctxText(current)));
        auto handle = ctx;
        call->execute(handle);
        if (!ctx->isOk()) {
            return nullptr;
        }
        auto response = call->getResponse();
        auto status = response ? response->getFileStatus() : nullptr;
        if (!status || !status->isSymlink()) {
            break;
        }
        if (links > WfsConstant::MAX_PATH_LINKS) {
            ctx->setError(WdoCode::TooManySymlinks, "WiraxFS Too many symbolic links encountered");
            return nullptr;
        }
        current = applyTable(absoluteTarget(current, *status->getSymlinklink()), table);
    }
    table[prefix] = current;
    return ctxText(current);
}

WfsStoreContext::StringPtr WfsStoreContext::resolveSymlink(const std::shared_ptr<WfsStoreHandleCtx>& ctx,
                                                           const StringPtr& path,
                                                           const std::shared_ptr<WdoOperationOptions>& operationOptions,
                                                           WfsResolveSymlinkOpType kind) {
    auto legal = WfsUtil::pathToLegalPath(WfsUrl::getPathFromUrl(path));
    if (!legal || legal->empty()) {
        ctx->setStatus(std::make_shared<WfsStatus>(WfsCode::InvalidArgument, "Empty path", ""));
        return nullptr;
    }
    if (*legal == "/") {
        return ctxText("/");
    }
    // Components are kept as given; a path that does not start at the root has its first
    // component taken from the root as well.
    std::vector<std::string> pieces;
    size_t start = (*legal)[0] == '/' ? 1 : 0;
    while (true) {
        const auto slash = legal->find('/', start);
        pieces.push_back(legal->substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::map<std::string, std::string> table;
    std::string prefix;
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (pieces[i].empty()) {
            continue;  // doubled slashes name no component
        }
        prefix += "/" + pieces[i];
        auto resolved = resolvePrefix(ctx, prefix, table, operationOptions);
        if (resolved) {
            prefix = *resolved;
            continue;
        }
        auto status = ctx->getWfsStatus();
        if (kind == RESOLVE_SYMLINK_CREATE_PARENT && status && status->getCode() == WfsCode::FileNotFound) {
            ctx->clear();
            continue;
        }
        return nullptr;
    }
    prefix += "/" + pieces.back();
    if (kind == RESOLVE_SYMLINK_PARENT) {
        return ctxText(prefix);
    }
    auto resolved = resolvePrefix(ctx, prefix, table, operationOptions);
    if (resolved) {
        return resolved;
    }
    auto status = ctx->getWfsStatus();
    if ((kind == RESOLVE_SYMLINK_CREATE || kind == RESOLVE_SYMLINK_CREATE_PARENT) && status &&
        status->getCode() == WfsCode::FileNotFound) {
        ctx->clear();
        return ctxText(prefix);
    }
    return nullptr;
}
