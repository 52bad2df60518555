/*
 * Takes a file-system store from its configuration and URI to the connected state, then answers
 * requests' questions about it. init runs its steps in a fixed order, since later steps read
 * members that earlier ones filled, and a step reports failure through the status on the handle
 * context instead of a return value. Marking the store connected is the last act of init, so a
 * start that stops halfway leaves the context unconnected. The temporary-file cleaner is shared by
 * the whole process, while credentials, namespace info and backend belong to one context. The
 * working directory and the cached server defaults can be replaced later, so each has a mutex of
 * its own.
 */
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <ctime>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContextText.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetNamespaceAccessInfoCall.h"
#include "wfs-client-nextarch/core/user/WfsUserInfo.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"
#include "wfs-common-nextarch/core/util/WfsUrl.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomFastUrl.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomPrivateTmpDirs.h"
#include "wirax-base/core/WcomRandom.h"
#include "wirax-base/core/WcomTmpfileCleaner.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-store/core/WdoClientServices.h"
#include "wirax-store/core/WdoLoginUser.h"
#include "wirax-store/core/WdoServerDefaults.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/WdoStrUtil.h"
#include "wirax-store/core/WdoTmpCleanerService.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"
#include "wirax-store/core/auth/WdoAuthStsCredentialsProviderOptions.h"

namespace {

using namespace wfs_store_context;

// One mutex for the whole process, so contexts that start at the same time set up their backends
// one after another. As a function-local static it is built on first use, and the language makes
// that thread-safe.
std::mutex& backendMutex() {
    static std::mutex mutex;
    return mutex;
}

// The temporary-file cleaner of every file-system store; stopCleanerService drops it, so a
// later store starts a new one.
WdoTmpCleanerService& cleanerService() {
    static WdoTmpCleanerService service(WdoTmpCleanerService::AfterStop::kDrop);
    return service;
}

// Takes the first IPv4 address outside loopback, in the order the system lists the interfaces.
// Failing that it gives the first loopback address, and failing that, or when the list can't be
// read, the null text. The result is only a part of the client name, so having no address is no
// error.
std::string localAddress() {
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return kWcomNullText;
    }
    std::string found;
    std::string loopback;
    for (auto* it = list; it != nullptr; it = it->ifa_next) {
        // An interface without an address is listed with a null ifa_addr, so the null test has to
        // come before the family is read.
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        char buffer[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, buffer, sizeof(buffer)) == nullptr) {
            continue;
        }
        // The address is in network byte order; after ntohl the first octet is the top byte.
        // 0x7F000001 shifted right by 24 gives 127, so everything in 127/8 counts as loopback, not
        // just one address.
        if ((ntohl(in->sin_addr.s_addr) >> 24) == 127) {
            if (loopback.empty()) loopback = buffer;
            continue;
        }
        found = buffer;
        break;
    }
    // The loop leaves by break, not return, so that the list is freed here on every path that
    // obtained it. The texts found are copies and outlive it.
    freeifaddrs(list);
    if (!found.empty()) return found;
    return loopback.empty() ? std::string(kWcomNullText) : loopback;
}

// The capability ids of the file-system store, in the order they are declared.
struct CapEntry {
    int32_t id;
    const char* name;
};

// The two checksum-combining ids are left out of this table because initCapSet declares just one
// of them, between this table and the tail.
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

// Declared after the chosen checksum id, which keeps the ids ascending: 0x1006B ends the head,
// then comes 0x1006C or 0x1006D, then 0x10097.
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

// Contacts nothing. The text members listed here start as the empty text, but config_, userInfo_,
// namespaceInfo_ and workingDir_ stay null until init fills them, which is why the accessors that
// look inside the first three test for null.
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

// A virtual call from a destructor runs this class's version, never one of a derived class. It
// passes a null context, so destroy must not touch its argument.
WfsStoreContext::~WfsStoreContext() { destroy(nullptr); }

// Releases nothing itself: what the context holds goes when its shared pointers are destroyed with
// it. The connected state is not changed either.
void WfsStoreContext::destroy(std::shared_ptr<WdoStoreHandleCtx>) { VLOG(49) << "Destroy WfsStoreContext"; }

// Decided by the id alone; the context and the name are ignored. Without a capability set the
// answer is false.
bool WfsStoreContext::hasCapOf(std::shared_ptr<WdoStoreHandleCtx>, int capability, StringPtr) {
    return capabilities && capabilities->hasCapOf(capability);
}

// Only records the failure on ctx, replacing the status there; the caller still has to return by
// itself.
void WfsStoreContext::failWith(const std::shared_ptr<WdoStoreHandleCtx>& ctx, WfsCode code,
                               const std::string& message) {
    ctx->setStatus(std::make_shared<WfsStatus>(code, message));
}

// ctx must not be null and must arrive with an ok status, because the steps are judged by
// ctx->isOk() and an older failure would be taken for one of theirs. After a failure, the members
// filled so far keep their values.
void WfsStoreContext::init(std::shared_ptr<WdoStoreHandleCtx> ctx, std::shared_ptr<WdoLoginUser> user) {
    if (isConnected()) {
        failWith(ctx, WfsCode::IOError, "WfsFileSystem: already connected.");
        return;
    }
    auto url = std::make_shared<WfsUrl>(uriText ? uriText : ctxEmptyText());
    this->uri = url;
    url->init(ctx);
    // Whatever status the URL parser left on ctx is replaced by this general one.
    if (!ctx->isOk() || !url->valid) {
        failWith(ctx, WfsCode::InvalidArgument, "Invalid uri");
        return;
    }
    // Decides further down where the namespace info comes from: for "tqr" the service is asked,
    // for any other scheme it is put together locally.
    wdofs_ = url->scheme && *url->scheme == "tqr";

    config_ = std::make_shared<WfsStoreConfig>();
    config_->loadFrom(ctx, std::dynamic_pointer_cast<WdoStoreConfig>(config), url->scheme, url->bucket);
    if (!ctx->isOk()) {
        return;
    }
    checkObjectStoreSettings(ctx, "/");
    if (!ctx->isOk()) {
        return;
    }
    // An endpoint in the URI wins over the configured one. With bucket "data", endpoint "ep" and
    // port 8020, endpoint_ becomes "ep:8020"; a port of 0 adds nothing. Without an endpoint the
    // host as a whole is the bucket and the configuration supplies the endpoint.
    if (ctxPresent(url->endpoint)) {
        bucket_ = url->bucket;
        // The endpoint is the rest of the authority, port included.
        endpoint_ = url->port > 0 ? ctxText(*url->endpoint + ":" + std::to_string(url->port)) : url->endpoint;
    } else {
        bucket_ = url->host ? url->host : ctxEmptyText();
        endpoint_ = ctxText(config_->endpoint);
    }
    // Either one is enough: a configured http address lets the start go on with an empty endpoint.
    if (endpoint_->empty() && config_->httpAddress.empty()) {
        failWith(ctx, WfsCode::InvalidArgument, "No endpoint or http-address provided");
        return;
    }
    // Only null pointers are refused here; whether the name itself is usable is left to initUser.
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
    // initCapSet never touches ctx, so the one check after this call covers both steps.
    initClientService(ctx);
    if (!ctx->isOk()) {
        return;
    }
    startCleanerService(ctx);
    if (!ctx->isOk()) {
        return;
    }
    // Must run before initWorkingDir: the home directory is built from userInfo_, and without it
    // the working directory would be just "/user/".
    initUser(ctx);
    if (!ctx->isOk()) {
        return;
    }
    initClientName(ctx);
    initWorkingDir(ctx);

    // The service call puts its failure on ctx and returns null. The other branch makes no call:
    // the store's own root serves as the data URI, and uid and the service addresses are left
    // unset.
    if (wdofs_) {
        namespaceInfo_ = getWfsNamespaceInfo(ctx, getWdcObjectEndpoint());
    } else {
        auto info = std::make_shared<WfsNamespaceInfo>();
        info->dataUri = url->getRoot();
        info->dataEndpoint = getWdcObjectEndpoint();
        info->connectionSupportMode = ctxText("ENDPOINT");
        namespaceInfo_ = std::move(info);
    }
    // Runs before ctx is checked, so after a failed namespace call it is entered with
    // namespaceInfo_ null and has to cope with that.
    dataProviderEndpoint_ = guessDataProviderEndpoint();
    VLOG(2) << "dataProviderEndpoint: " << ctxShownUrl(dataProviderEndpoint_);
    if (!ctx->isOk()) {
        LOG(WARNING) << "Failed to get namespace access info, errMsg " << ctx->getStatus()->toString();
        return;
    }
    // initBackendService dereferences the data URI without a test of its own, so a missing one has
    // to be stopped here.
    if (!namespaceInfo_ || !ctxPresent(namespaceInfo_->dataUri)) {
        ctx->setStatus(WfsStatus::InvalidArgument("data uri is empty"));
        return;
    }
    initBackendService(ctx);
    if (!ctx->isOk()) {
        LOG(WARNING) << "Failed to init cloud backend, errMsg " << ctx->getStatus()->toString();
        return;
    }
    // Built only to show the access method and target in the log line below.
    auto options = getWfsHttpOptions(nullptr, false);
    VLOG(2) << "Successfully init " << ctxShownUrl(uriText) << " with user=" << ctxShown(requestUser_)
            << ", dataUri=" << ctxShownUrl(namespaceInfo_->dataUri)
            << ", dataEndpoint=" << ctxShownUrl(namespaceInfo_->dataEndpoint)
            << ", accessMethod=" << ctxShown(options->getAccessMethod())
            << ", accessTo=" << ctxShownUrl(options->getEndpoint());
    // Has to stay last: getBackendService hands out nothing until this is set, so no request gets
    // the backend of a store whose start failed.
    markConnected();
}

// Chooses where the primary and the secondary credentials come from. Only the primary is required;
// without secondary settings secondaryCredentialOptions_ stays null, and readers must expect that.
void WfsStoreContext::initCredentialInfo(const std::shared_ptr<WdoStoreHandleCtx>& ctx) {
    const auto& c = *config_;
    // A provider endpoint takes precedence, and keys configured beside it are then ignored. The
    // error arises only when id and secret are both empty; one without the other is accepted here.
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
    // Same precedence as for the primary, but finding nothing is no error.
    if (!c.secondaryProviderEndpoint.empty()) {
        secondaryCredentialOptions_ = std::make_shared<WdoAuthStsCredentialsProviderOptions>(
            ctxText(c.secondaryProviderEndpoint), ctxText(c.secondaryProviderFormat));
    } else if (!c.secondaryAccessKeyId.empty() || !c.secondaryAccessKeySecret.empty()) {
        secondaryCredentialOptions_ = std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(
            ctxText(c.secondaryAccessKeyId), ctxText(c.secondaryAccessKeySecret), ctxText(c.secondarySecurityToken));
    }
}

// Needs the loaded configuration and an existing capability set, as both are dereferenced
// untested.
void WfsStoreContext::initCapSet(const std::shared_ptr<WdoStoreHandleCtx>&) {
    auto& caps = *capabilities;
    for (const auto& cap : kMetaCapsHead) {
        caps.setCap(cap.id, cap.name);
    }
    // Exactly one checksum capability is declared, whatever the setting. The comparison is exact:
    // "MD5MD5CRC" gives 0x1006C, while "md5md5crc" or an empty text is logged as unknown and gives
    // 0x1006D.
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

// The values are passed by position, so their order must follow the declaration of the options
// they fill. Two numbers swapped, such as a queue size and a concurrency, could still compile and
// take each other's place.
void WfsStoreContext::initClientService(const std::shared_ptr<WdoStoreHandleCtx>& ctx) {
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
                              config_->getMemoryPoolSizeMb(),
                              c.memoryIoBufferSizeMaxRatio,
                              c.memoryIoBufferSizeMinRatio,
                              {c.ioBufferBackgroundThreadEnable, c.ioBufferBackgroundIntervalMilliseconds,
                               c.ioBufferShrinkIntervalMilliseconds, c.ioBufferAcquireWaitIntervalMilliseconds,
                               c.ioBufferAcquireWaitTotalMilliseconds, 0}},
                             *ctx);
}

void WfsStoreContext::startCleanerService(const std::shared_ptr<WdoStoreHandleCtx>& ctx) {
    const auto& c = *config_;
    // Temporary files go to a directory of this user's own under each configured one, so
    // neither the writers nor the cleaner ever act in a directory others can write to.
    tmpDirs_ = privateTmpDirs(*config_->getTmpDataDirs());
    auto cleaner =
        cleanerService().start(c.tmpDataCleanerEnable, c.tmpDataCleanerMinHour, ctxText(kTmpFilePrefix), *ctx);
    // With no cleaner the step ends, but tmpDirs_ is already set, so writers have their
    // directories all the same. Whether this was a failure is for init to read from ctx.
    if (!cleaner) {
        return;
    }
    // One cleaner serves all stores, so this store adds its directories to it.
    cleaner->addDirs(tmpDirs_);
}

std::shared_ptr<std::vector<StringPtr>> WfsStoreContext::privateTmpDirs(const std::vector<StringPtr>& configured) {
    return WcomPrivateTmpDirs::below(configured);
}

std::shared_ptr<WcomTmpfileCleaner> WfsStoreContext::getTmpCleaner() { return cleanerService().cleaner(); }

void WfsStoreContext::stopCleanerService() { cleanerService().stop(); }

// Without a request user the step succeeds only if user info is already there. Otherwise a fresh
// object is parsed from the request user and replaces any earlier one, even when parsing fails.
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
    // A null status counts as success, as it does for the backend's init.
    if (status && status->getCode() != WfsCode::Ok) {
        ctx->setStatus(status);
    }
}

void WfsStoreContext::initClientName(const std::shared_ptr<WdoStoreHandleCtx>&) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The single letters mark where each part begins: second 1700000000, random 42, process 1234
    // and thread 5678 end the name in "s1700000000r42p1234t5678". The random number tells apart
    // two stores started by one thread within the same second.
    clientName_ =
        ctxText("H" + localAddress() + "s" + std::to_string(seconds) + "r" + std::to_string(thread_safe_rand_uint32()) +
                "p" + std::to_string(getpid()) + "t" + std::to_string(static_cast<unsigned long>(pthread_self())));
    VLOG(10) << "FileSystem clientName is " << *clientName_;
}

void WfsStoreContext::initWorkingDir(const std::shared_ptr<WdoStoreHandleCtx>&) { setWorkingDir(getHomeDirectory()); }

// The call runs on a handle of its own, and its status is copied to ctx only on failure. During a
// first init the request options are built while namespaceInfo_ is still null, since this method
// is what supplies it.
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
    // An endpoint given by the caller wins over the one the service names.
    info->dataEndpoint = ctxPresent(dataEndpoint) ? dataEndpoint : response->getDataEndpoint();
    info->httpAddress = response->getHttpAddress();
    info->rpcAddress = response->getRpcAddress();
    info->connectionSupportMode = response->getConnectionSupportMode();
    info->uid = response->getUid();
    return info;
}

// Needs namespaceInfo_ with a data URI. The process-wide lock is held until the backend's own init
// has returned, so a slow one delays other stores that are starting.
void WfsStoreContext::initBackendService(const std::shared_ptr<WdoStoreHandleCtx>& ctx) {
    std::lock_guard<std::mutex> guard(backendMutex());
    // A context gets its backend once; a further call reports Corruption and leaves the first in
    // place.
    if (backendService_) {
        failWith(ctx, WfsCode::Corruption, "Cloud backend has been initialized");
        return;
    }
    // Only now is the data bucket known, so its own keys can be checked. A URI that is invalid or
    // names no bucket skips this check and goes on.
    if (WcomFastUrl data(*namespaceInfo_->dataUri); data.isValid() && !data.getBucket().empty()) {
        checkObjectStoreSettings(ctx, data.getBucket());
        if (!ctx->isOk()) {
            return;
        }
    }
    WfsBackendConf conf;
    conf.backendUri = namespaceInfo_->dataUri;
    conf.objectStoreConfig = getWdcStoreConfig(ctx, nullptr);
    // getWdcStoreConfig reports through ctx, so its result must not reach the backend before this
    // check.
    if (!ctx->isOk()) {
        return;
    }
    backendService_ = std::make_shared<WfsCloudBackendService>(conf);
    auto status = backendService_->init();
    if (status && status->getCode() != WfsCode::Ok) {
        ctx->setStatus(status);
    }
}

// Gives null until init has finished, even if the backend already exists, so callers must test the
// result.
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

// Before the configuration is loaded this answers false, as does isReaderVerifyChecksum.
bool WfsStoreContext::isAsync() const { return config_ && config_->asyncEnable; }

bool WfsStoreContext::isReaderVerifyChecksum() const { return config_ && config_->readVerifyChecksumEnable; }

// A configured 0, or no configuration yet, gives 4; any other number is passed on unchecked, so 1
// stays 1.
int32_t WfsStoreContext::guessSignerVersion() const {
    const int32_t version = config_ ? config_->signerVersion : 0;
    return version == 0 ? 4 : version;
}

bool WfsStoreContext::isWdofsHasUid() const { return wdofs_ && namespaceInfo_ && ctxPresent(namespaceInfo_->uid); }

WfsStoreContext::StringPtr WfsStoreContext::getBackendUri() const {
    return namespaceInfo_ ? namespaceInfo_->dataUri : nullptr;
}

// Service name "etl" gives "/user/etl"; without user info the result is "/user/", not null.
WfsStoreContext::StringPtr WfsStoreContext::getHomeDirectory() const {
    return ctxText("/user/" + (userInfo_ ? userInfo_->kerberosName.serviceName : std::string()));
}

// Hands out the shared pointer, so a caller keeps its text when the directory is replaced
// meanwhile. The lock guards only the pointer: a change must bring a new string, not edit the one
// readers may hold.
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
    // 12 s and 345678901 ns give 12345. The seconds are widened before they are multiplied, so the
    // product can't overflow a 32-bit type. Only differences between two readings mean anything;
    // the value is no date.
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The lock covers just the copy of the pointer. The record is const and stays alive while a reader
// holds it, even after it has been replaced.
std::shared_ptr<const WfsStoreContext::ServerDefaultsEntry> WfsStoreContext::getServerDefaultsEntry() const {
    std::lock_guard<std::mutex> guard(serverDefaultsMutex_);
    return serverDefaults_;
}

// Locks separately from getServerDefaultsLastUpdateMs, so a replacement can fall between the two
// calls. To judge the age of a record, take both values from one getServerDefaultsEntry.
std::shared_ptr<WdoServerDefaults> WfsStoreContext::getServerDefaults() const {
    auto entry = getServerDefaultsEntry();
    return entry ? entry->defaults : nullptr;
}

// 0 means that nothing is stored, not a moment in time. The monotonic clock counts from about
// boot, so soon after it 0 could pass for recent; test for the record first.
int64_t WfsStoreContext::getServerDefaultsLastUpdateMs() const {
    auto entry = getServerDefaultsEntry();
    return entry ? entry->storedMs : 0;
}

void WfsStoreContext::setServerDefaults(std::shared_ptr<WdoServerDefaults> defaults) {
    // The stamp is taken before the lock, which keeps the locked part down to a swap. Null
    // defaults are stored with a stamp too, so an entry may exist whose defaults are null.
    auto entry =
        std::make_shared<const ServerDefaultsEntry>(ServerDefaultsEntry{std::move(defaults), serverDefaultsClockMs()});
    // Locals are destroyed in reverse order, so the guard unlocks before entry lets go of the old
    // record. Declaring the guard above entry would reverse that.
    std::lock_guard<std::mutex> guard(serverDefaultsMutex_);
    // The record replaced is freed once the lock is let go, not while readers wait on it.
    std::swap(serverDefaults_, entry);
}

// Returns whether no stream is left open: from 2 it goes to 1 and gives false, from 1 to 0 and
// gives true, and at 0 it stays there and gives true. Test and decrement are separate atomic
// steps, so two unlocked callers could both see 1 and take the count below zero.
bool WfsStoreContext::unregisterOpenedOutputStream() {
    if (openedOutputStream_ > 0) {
        --openedOutputStream_;
    }
    return openedOutputStream_ == 0;
}

// Ids 65 to 69 and 80 to 82 pass unchanged and everything else becomes 0: 67 stays 67, while 70
// and 83 give 0.
uint8_t WfsStoreContext::convertWdoStoragePolicy(uint8_t id) {
    return (id >= 65 && id <= 69) || (id >= 80 && id <= 82) ? id : 0;
}

// Accepted ids map to themselves, so one function serves both directions. If either side's
// numbering changes, the two have to be separated.
uint8_t WfsStoreContext::convertToWdoStoragePolicy(uint8_t id) { return convertWdoStoragePolicy(id); }
