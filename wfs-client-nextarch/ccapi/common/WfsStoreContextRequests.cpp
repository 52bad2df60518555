#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"

#include <string_view>

#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContextText.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/meta/call/WfsGatewayGetAssumeRoleTokenCall.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomFastUrl.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/auth/WdoAuthStsCredentialsProviderOptions.h"
#include "wirax-store/core/http/WdoHttpClientOptions.h"

namespace {

using namespace wfs_store_context;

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

// Key ids are no secrets, but log lines show only their head.
std::string maskKeyId(const std::string& id) { return id.size() <= 4 ? std::string("****") : id.substr(0, 4) + "****"; }

StringPtr featuresWithProduct(std::string features) {
    if (features.find(kUserAgentFeature) == std::string::npos) {
        features += " ";
        features += kUserAgentFeature;
    }
    return ctxText(features);
}

}  // namespace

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
        LOG(INFO) << "Data endpoint is explicitly configured as " << ctxShownUrl(config_->dataEndpoint);
        return ctxText(config_->dataEndpoint);
    }
    const std::string& endpoint = endpoint_ ? *endpoint_ : std::string();
    const auto at = endpoint.find(kKvyHdfsDomain);
    if (at != std::string::npos) {
        auto result = ctxText(kInternalEndpointPrefix + endpoint.substr(0, at) + kInternalEndpointSuffix);
        VLOG(99) << "Tqr endpoint " << ctxShownUrl(endpoint) << ", backend endpoint " << ctxShownUrl(result);
        return result;
    }
    LOG(INFO) << "Data endpoint leave as is " << ctxShownUrl(endpoint);
    return endpoint_;
}

void WfsStoreContext::copyObjectStoreKeys(WdoOptions& target) const {
    for (const auto& [key, value] : config_->getAll()) {
        if (key.rfind("fs.kvy", 0) == 0 || key.rfind("fs.wdo", 0) == 0) {
            target.setString(key, value);
        }
    }
}

void WfsStoreContext::checkObjectStoreSettings(const std::shared_ptr<WdoStoreHandleCtx>& ctx,
                                               const std::string& bucket) {
    // Another bucket's keys are that bucket's: its own configuration reports them, and they
    // never refuse anything here, so the check leaves them out.
    const std::string root = "fs.kvy.bucket.";
    const std::string own = root + bucket + ".";
    auto values = std::make_shared<WdoStoreConfig>();
    copyObjectStoreKeys(*values);
    std::erase_if(values->getAll(),
                  [&](const auto& entry) { return WdoStoreConfig::isOtherScope(entry.first, root, own); });
    // The endpoint comes from the namespace service's answer; any name stands in for it.
    values->setString(own + "endpoint", "settings-check");
    WdcStoreConfig probe;
    probe.loadFrom(ctx, values, ctxText("kvy"), ctxText(bucket));
}

std::shared_ptr<WdcStoreConfig> WfsStoreContext::getWdcStoreConfig(const std::shared_ptr<WdoStoreHandleCtx>& ctx,
                                                                   const std::shared_ptr<WfsHttpOptions>& options) {
    const auto& c = *config_;
    auto wdc = std::make_shared<WdcStoreConfig>();
    copyObjectStoreKeys(*wdc);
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
            VLOG(43) << "init data credential with provider endpoint: " << ctxShownUrl(dataProviderEndpoint_);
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
            VLOG(43) << "init data credential with provider endpoint: " << ctxShownUrl(c.providerEndpoint);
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
    // The object store of this namespace's data cleans temporary files as the namespace store
    // is told to, unless its own key says otherwise: with the cleaner off here, no cleaner
    // thread starts for it either.
    if (!c.tmpDataCleanerEnable && !wdc->getAll().contains("fs.kvy.tmp.data.cleaner.enable")) {
        wdc->setBool("fs.kvy.tmp.data.cleaner.enable", false);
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
        VLOG(3) << "getDataCredential from " << ctxShownUrl(gatewayOptions->getEndpoint())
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
        LOG(INFO) << "getDataCredential from " << ctxShownUrl(gatewayOptions->getEndpoint())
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
