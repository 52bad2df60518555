#include "wfs-client-nextarch/core/meta/call/WfsMigInfoFixRun.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/meta/call/WfsCreateMigFileInfoCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetMigFileInfoCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsListDirectoryInnerCall.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoFileStatus.h"

WfsMigInfoFixRun::WfsMigInfoFixRun(std::shared_ptr<WfsHttpOptions> options, std::shared_ptr<WfsStoreHandleCtx> caller)
    : options(std::move(options)), caller(std::move(caller)) {}

std::shared_ptr<WfsStoreHandleCtx> WfsMigInfoFixRun::handle() const {
    return std::make_shared<WfsStoreHandleCtx>(caller->getWfsStoreSystem(), caller->getWfsStoreContext());
}

void WfsMigInfoFixRun::failed(const std::string& path, const std::shared_ptr<WfsStoreHandleCtx>& handle) {
    fail(path, handle->getWfsStatus());
}

void WfsMigInfoFixRun::fail(const std::string& path, const std::shared_ptr<WfsStatus>& status) {
    if (!firstFailure) firstFailure = status;
    failures.emplace_back(path, status ? status->toString() : std::string("null"));
}

WfsMigInfoFixRun::Record WfsMigInfoFixRun::read(const std::shared_ptr<std::string>& path) {
    auto h = handle();
    WfsGetMigFileInfoCall call(options);
    call.setPath(path);
    call.execute(h);
    if (!h->isOk()) {
        LOG(WARNING) << "Failed to getMigFileInfo for " << WfsInnerCallFrame::shown(path)
                     << ", errMsg: " << h->getStatus()->toString();
        failed(WfsInnerCallFrame::shown(path), h);
        return nullptr;
    }
    return call.getFileStatus();
}

bool WfsMigInfoFixRun::write(const std::shared_ptr<std::string>& path, const Record& record) {
    auto h = handle();
    WfsCreateMigFileInfoCall call(options);
    call.setPath(path);
    call.setFileStatus(record);
    call.execute(h);
    if (!h->isOk()) {
        LOG(WARNING) << "Failed to createMigFileInfo for " << record->toString()
                     << ", errMsg: " << h->getStatus()->toString();
        failed(WfsInnerCallFrame::shown(path), h);
        return false;
    }
    changed.push_back(WfsInnerCallFrame::shown(path));
    return true;
}

std::shared_ptr<WfsMigInfoFixRun::EntryList> WfsMigInfoFixRun::list(const std::shared_ptr<std::string>& path) {
    auto h = handle();
    WfsListDirectoryInnerCall call(options);
    call.setPath(path);
    call.setRecursive(false);
    call.setIterative(false);
    call.execute(h);
    if (!h->isOk()) {
        LOG(WARNING) << "Failed to list " << WfsInnerCallFrame::shown(path)
                     << ", errMsg: " << h->getStatus()->toString();
        failed(WfsInnerCallFrame::shown(path), h);
        return nullptr;
    }
    return call.getListResult();
}

void WfsMigInfoFixRun::walk(const std::shared_ptr<std::string>& path, const Visit& visit) {
    struct Level {
        std::shared_ptr<EntryList> entries;
        size_t next = 0;
    };
    std::vector<Level> stack;
    if (auto top = list(path)) stack.push_back({top});
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.entries->size()) {
            stack.pop_back();
            continue;
        }
        auto entryPath = level.entries->at(level.next++)->getPath();
        auto record = read(entryPath);
        if (!record || !visit(entryPath, record)) continue;
        if (auto entries = list(entryPath)) stack.push_back({entries});
    }
}

void WfsMigInfoFixRun::finish(const char* what, const std::shared_ptr<std::string>& path) {
    LOG(INFO) << what << " " << WfsInnerCallFrame::shown(path) << ": " << changed.size() << " changed, "
              << failures.size() << " could not be fixed";
    if (firstFailure) caller->setWfsStatus(firstFailure);
}
