#include "wfs-tools-nextarch/wiraxfsck/WfsRestoreFileBlocksCommand.h"

#include <array>
#include <utility>

#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeRestoreRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyFileStatus.h"
#include "wfs-tools-nextarch/common/WfsCmdBlockResolver.h"
#include "wfs-tools-nextarch/wiraxfsck/WfsRestoreBlockCommand.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoPath.h"
#include "wirax-store/core/WdoStrUtil.h"

namespace {

constexpr int32_t kArchiveDefaultDays = 7;
constexpr int32_t kOtherDefaultDays = 30;

constexpr std::array<std::pair<const char*, int8_t>, 6> kStoragePolicies = {{
    {"CLOUD_STD", 65},
    {"CLOUD_IA", 66},
    {"CLOUD_AR", 67},
    {"CLOUD_COLD_AR", 68},
    {"CLOUD_AR_RESTORED", 80},
    {"CLOUD_COLD_AR_RESTORED", 81},
}};

bool isEmpty(const std::shared_ptr<std::string>& value) { return !value || value->empty(); }

// A failed store request as this command reports it: the store's message, or its code.
std::shared_ptr<WfsStatus> requestFailure(const std::shared_ptr<WfsStatus>& result) {
    const std::string& message = result->getMessage();
    return WfsStatus::IOError(message.empty() ? "Code=" + std::to_string(static_cast<int>(result->getCode()))
                                              : message);
}

// Restores one object of a block when it is archived and not restored or restoring.
class RestoreObject {
public:
    RestoreObject(std::shared_ptr<WfsKvyBackend> backend, std::shared_ptr<WdoOperationOptions> options, int32_t days)
        : backend(std::move(backend)), options(std::move(options)), days(days) {}

    std::shared_ptr<WfsStatus> operator()(const std::shared_ptr<WfsKvyFileStatus>& status) const {
        if (isEmpty(status->path)) {
            return WfsStatus::IOError("Object path is empty");
        }
        if (auto unread = WfsKvyBackend::unreadClass(*status)) {
            return unread;
        }
        if (isEmpty(status->storageClass) && status->unknownClass) {
            return WfsStatus::IOError(WfsKvyBackend::unknownClassMessage(*status));
        }
        if (isEmpty(status->storageClass)) {
            return WfsStatus::IOError("Current storage class info is empty");
        }
        const auto& storageClass = *status->storageClass;
        if (WdoStrUtil::equalsIgnoreCase(storageClass, std::string("Standard")) ||
            WdoStrUtil::equalsIgnoreCase(storageClass, std::string("IA")) || status->restoreState == 1 ||
            status->restoreState == 2) {
            VLOG(99) << "Skip object " << *status->path << " storageClass" << storageClass << " restoreState "
                     << status->restoreState;
            return WfsStatus::OK();
        }
        int32_t restoreDays = days;
        if (restoreDays == 0) {
            restoreDays = WdoStrUtil::equalsIgnoreCase(storageClass, std::string("Archive")) ? kArchiveDefaultDays
                                                                                             : kOtherDefaultDays;
        }
        auto request = std::make_shared<WfsBeRestoreRequest>();
        request->path = status->path;
        request->days = restoreDays;
        request->options = std::make_shared<WdoOperationOptions>(options);
        auto result = backend->restoreObject(request);
        if (result->ok()) {
            return WfsStatus::OK();
        }
        if (WfsRestoreBlockCommand::isRestoreInProgress(result)) {
            // A restore started since the status was read: the object will be readable.
            VLOG(99) << "Skip object " << *status->path << ", its restore is already in progress";
            return WfsStatus::OK();
        }
        return requestFailure(result);
    }

private:
    std::shared_ptr<WfsKvyBackend> backend;
    std::shared_ptr<WdoOperationOptions> options;
    int32_t days;
};

}  // namespace

WfsRestoreFileBlocksCommand::WfsRestoreFileBlocksCommand() : WfsCommandBase(0) {}

std::shared_ptr<WfsCommandBase::WordList> WfsRestoreFileBlocksCommand::getOptions() { return makeWordList({}); }

std::shared_ptr<WfsCommandBase::WordList> WfsRestoreFileBlocksCommand::getParams() {
    return makeWordList({"-tqrUri", "-restoreDays"});
}

int8_t WfsRestoreFileBlocksCommand::getStoragePolicyId(const std::string& name) {
    for (const auto& [policy, id] : kStoragePolicies) {
        if (WdoStrUtil::equalsIgnoreCase(name, std::string(policy))) {
            return id;
        }
    }
    return 0;
}

std::shared_ptr<WfsStatus> WfsRestoreFileBlocksCommand::doRun() {
    auto uri = getParam("-tqrUri");
    auto daysText = getParam("-restoreDays");
    if (isEmpty(uri)) {
        return WfsStatus::InvalidArgument("Argument path is empty.");
    }
    int32_t days = 0;
    if (!isEmpty(daysText) && !parseWholeNumber(*daysText, days)) {
        return WfsStatus::InvalidArgument("restore days must be a number but received " + shownWord(*daysText));
    }
    // 0 stands for "none given" below: a count given must be one the store can use.
    if (!isEmpty(daysText) && days < 1) {
        return WfsStatus::InvalidArgument("restore days must be at least 1 but received " + shownWord(*daysText));
    }

    std::shared_ptr<WfsStoreSystem> storeSystem;
    auto status = initFileSystem(uri, storeSystem);
    if (!status->ok()) {
        return status;
    }
    std::shared_ptr<WdoFileStatus> fileStatus;
    status = getFileStatus(storeSystem, uri, fileStatus);
    if (!status->ok()) {
        return status;
    }
    if (fileStatus->type == 1) {
        return WfsStatus::IOError("Path is a directory");
    }

    auto storeContext = storeSystem->getWfsStoreContext();
    auto service = storeContext ? storeContext->getBackendService() : nullptr;
    auto backend = service ? service->getKvyBackend() : nullptr;
    if (!backend) {
        return WfsStatus::IOError("the file system has no object store for its block data");
    }
    auto resolver = std::make_shared<WfsCmdBlockResolver>(
        storeSystem, fileStatus->path ? fileStatus->path->getPath() : nullptr, 0, fileStatus->size);
    status = resolver->init();
    if (!status->ok()) {
        return status;
    }
    auto options = storeContext->getWfsHttpOptions(nullptr, false)->getOperationOptions();
    const RestoreObject restore(backend, options, days);

    for (const auto& locations : {resolver->getNormalBlockLocations(), resolver->getDeltaBlockLocations()}) {
        for (const auto& location : *locations) {
            status = resolver->apply(location, restore);
            if (!status->ok()) {
                return status;
            }
        }
    }
    return WfsStatus::OK();
}
