/*
 * Turns block keys into object URLs and back, using the bucket and data directory that the
 * object-store adapter took from the backend URI. init has to succeed first: it creates the
 * adapter, and the path helpers dereference it and its strings without a check. The state sits in
 * one shared Impl, which the helpers only read.
 */
#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"

#include "wfs-common-nextarch/core/cloudbackend/WfsBeRemoveRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"

class WfsCloudBackendService::Impl {
public:
    explicit Impl(WfsBackendConf conf) : conf(std::move(conf)) {}

    std::shared_ptr<WfsKvyBackend> backend;
    WfsBackendConf conf;
};

WfsCloudBackendService::WfsCloudBackendService(WfsBackendConf conf) : impl(std::make_shared<Impl>(std::move(conf))) {}

WfsCloudBackendService::~WfsCloudBackendService() = default;

std::shared_ptr<WfsStatus> WfsCloudBackendService::init() {
    impl->backend = std::make_shared<WfsKvyBackend>(impl->conf.objectStoreConfig);
    // The adapter dereferences the config as soon as the URI has parsed, so a missing config is
    // refused here. A missing or empty URI passes this test, because the adapter's init rejects it
    // before touching the config.
    if (!impl->conf.objectStoreConfig && impl->conf.backendUri && !impl->conf.backendUri->empty()) {
        return WfsStatus::Corruption("failed to init kvy store service, please check your configuration.");
    }
    return impl->backend->init(impl->conf.backendUri);
}

std::shared_ptr<WfsKvyBackend> WfsCloudBackendService::getKvyBackend() { return impl->backend; }

const std::shared_ptr<std::string>& WfsCloudBackendService::getBucket() const { return impl->backend->getBucket(); }

bool WfsCloudBackendService::isUnderDataDir(const std::shared_ptr<std::string>& path) const {
    return path && path->starts_with(*impl->backend->getDataDir());
}

std::shared_ptr<std::string> WfsCloudBackendService::convert2RelativeKey(
    const std::shared_ptr<std::string>& path) const {
    if (!isUnderDataDir(path)) return nullptr;
    // With data directory "data", the path "data/blk_1" leaves "/blk_1" and then "blk_1"; with
    // "data/" it leaves "blk_1" at once.
    std::string rest = path->substr(impl->backend->getDataDir()->size());
    if (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    return std::make_shared<std::string>(std::move(rest));
}

std::shared_ptr<std::string> WfsCloudBackendService::getKvyFullPath(const std::string& key, bool withEndpoint) const {
    const auto& backend = *impl->backend;
    std::string relative = *backend.getDataDir();
    // Data directory "data" and key "blk_1" give "data/blk_1"; an empty key gives "data/", the
    // form cleanUp removes. An empty directory gets no slash, so the key stands alone.
    if (!relative.empty() && relative.back() != '/') relative += '/';
    relative += key;
    if (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
    std::string url = "kvy://" + *backend.getBucket();
    if (withEndpoint && backend.getEndpoint() && !backend.getEndpoint()->empty()) url += "." + *backend.getEndpoint();
    return std::make_shared<std::string>(url + "/" + relative);
}

std::shared_ptr<std::string> WfsCloudBackendService::getKvyFullPathWithFullKey(const std::string& key) const {
    return std::make_shared<std::string>("kvy://" + *impl->backend->getBucket() + "/" + key);
}

void WfsCloudBackendService::cleanUp() {
    auto request = std::make_shared<WfsBeRemoveRequest>();
    request->path = getKvyFullPath("", false);
    LOG(INFO) << "cleanup " << WcomSecretMask::maskUrlSecrets(*request->path);
    request->recursive = true;
    auto status = impl->backend->remove(request);
    if (!status->ok()) LOG(WARNING) << "Failed to clean up " << *request->path << ", " << status->toString();
}
