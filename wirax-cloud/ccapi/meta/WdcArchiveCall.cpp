#include "wirax-cloud/ccapi/meta/WdcArchiveCall.h"

#include <string>

#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/ccapi/common/WdcStoreContext.h"
#include "wirax-cloud/ccapi/meta/WdcMetaCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/meta/call/WdcArchiveInnerCalls.h"
#include "wirax-cloud/core/meta/call/WdcGetFileStatusInnerCall.h"
#include "wirax-cloud/core/meta/call/WdcGetFileStatusInnerResponse.h"
#include "wirax-cloud/core/object/WdcObjectHttpOptions.h"
#include "wirax-store/core/WdoArchiveResult.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"
#include "wirax-store/core/WdoStatus.h"

namespace {

// A flag of the option map, or its default when the key is absent.
bool archiveOptionFlag(WdoArchiveOptions& options, const std::shared_ptr<WdoStoreHandleCtx>& ctx, std::string_view key,
                       bool absent) {
    bool value = absent;
    if (options.contains(std::string(key))) {
        WdoOperationOptions::readIntoField(options, ctx, std::string(key), value);
    }
    return value;
}

}  // namespace

void WdcArchiveCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    result.reset();
    WdcMetaCallFrame frame(ctx, options);
    if (!frame.ok() || !options || !frame.resolve(options->path) || !frame.readOptions(*options)) {
        return;
    }
    const bool versions = archiveOptionFlag(*options, ctx, WdoMetaKeys::kListVersions, false);
    const bool extended = archiveOptionFlag(*options, ctx, WdoMetaKeys::kIsExtended, true);
    const bool skipListCheck = archiveOptionFlag(*options, ctx, WdoMetaKeys::kSkipListCheck, false);
    auto& handle = frame.handle();
    frame.begin("Archive " + WdcMetaCallFrame::shown(frame.key()) + " from bucket " +
                WdcMetaCallFrame::shown(frame.bucket()));
    if (!frame.key() || frame.key()->empty()) {
        handle->setStatus(std::make_shared<WdcObjectStatus>(
            WdoCode::NotSupported, std::make_shared<std::string>("not support archive root directory")));
        return;
    }
    const bool s3 = frame.httpOptions()->getObjectType() == WDC_OBJECT_TYPE_S3;
    const auto storageClass = s3 ? WdcStoreContext::fromS3StorageClass(options->storageClass)
                                 : WdcStoreContext::fromStorageClass(options->storageClass);
    // A class the dialect cannot archive to would only skip every object: refused before
    // anything is sent.
    if (WdcArchiveRule(frame.httpOptions()->getObjectType()).refuseTarget(storageClass, handle)) {
        return;
    }

    auto status = frame.make<WdcGetFileStatusInnerCall>();
    status->setBucket(frame.bucket());
    status->setPath(frame.key());
    status->setVersions(versions);
    status->setLsExtended(extended);
    status->setListType(frame.listType());
    status->setSkipListCheck(skipListCheck);
    if (!frame.run(*status, "archive")) {
        return;
    }
    const auto& found = status->getResponse();
    if (found->getIsFolder()) {
        auto dir = frame.make<WdcArchiveDirInnerCall>();
        dir->setBucket(frame.bucket());
        dir->setPath(frame.key());
        dir->setStorageClass(storageClass);
        dir->setListType(frame.listType());
        frame.run(*dir, "archive dir");
        auto archived = std::make_shared<WdoArchiveResult>();
        archived->archiveResultList = dir->getResponse()->getArchiveResultList();
        archived->skipResultList = dir->getResponse()->getSkipResultList();
        result = archived;
        return;
    }
    if (found->getIsSymlink()) {
        handle->setStatus(std::make_shared<WdcObjectStatus>(
            WdoCode::NotSupported, std::make_shared<std::string>("not support archive symlink")));
        return;
    }
    auto file = frame.make<WdcArchiveFileInnerCall>();
    file->setBucket(frame.bucket());
    file->setPath(frame.key());
    file->setStorageClass(storageClass);
    const bool ok = frame.run(*file, "archive file");
    auto archived = std::make_shared<WdoArchiveResult>();
    if (ok) {
        archived->archiveResultList->push_back(file->getResponse()->getArchiveResult());
    } else {
        archived->skipResultList->push_back(file->getResponse()->getSkipResult());
    }
    result = archived;
}
