/*
 * Moves one object, or the objects below a directory, to another storage class. The call frame
 * carries bucket, key and handle through the steps: open, refuse the root and unsuitable classes,
 * look up the status, run an inner call. The status decides between the directory and the
 * single-file inner call, so the lookup has to come before either is made.
 */
#include "wirax-cloud/ccapi/meta/WdcArchiveCall.h"

#include <string>

#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/ccapi/common/WdcStoreContext.h"
#include "wirax-cloud/ccapi/meta/WdcMetaCallFrame.h"
#include "wirax-cloud/ccapi/meta/WdcStatusKeys.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/meta/call/WdcArchiveInnerCalls.h"
#include "wirax-cloud/core/meta/call/WdcGetFileStatusInnerResponse.h"
#include "wirax-cloud/core/object/WdcObjectHttpOptions.h"
#include "wirax-store/core/WdoArchiveResult.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"
#include "wirax-store/core/WdoStatus.h"

void WdcArchiveCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    // Cleared first, so that a refusal or failed lookup leaves the caller with no result.
    result.reset();
    WdcMetaCallFrame frame(ctx, options);
    WdcStatusKeys keys;
    if (!wdcOpened(frame, options, keys)) {
        return;
    }
    auto& handle = frame.handle();
    frame.begin("Archive " + frame.keyInBucket());
    if (!frame.key() || frame.key()->empty()) {
        handle->setStatus(std::make_shared<WdcObjectStatus>(
            WdoCode::NotSupported, std::make_shared<std::string>("not support archive root directory")));
        return;
    }
    // The record's code is translated by the function of the object's dialect, and the rule below
    // judges the translated class, not the raw code.
    const bool s3 = frame.httpOptions()->getObjectType() == WDC_OBJECT_TYPE_S3;
    const auto storageClass = s3 ? WdcStoreContext::fromS3StorageClass(options->storageClass)
                                 : WdcStoreContext::fromStorageClass(options->storageClass);
    // A class the dialect cannot archive to would only skip every object: refused before
    // anything is sent.
    if (WdcArchiveRule(frame.httpOptions()->getObjectType()).refuseTarget(storageClass, handle)) {
        return;
    }

    const auto found = wdcLookUpStatus(frame, frame.key(), keys, "archive");
    if (!frame.ok()) {
        return;
    }
    // A lookup can leave the frame OK and still yield no status; this stops the call before found
    // is dereferenced.
    if (!found) {
        handle->setError(WdoCode::InternalError, "response is null");
        return;
    }
    if (found->getIsFolder()) {
        auto dir = frame.make<WdcArchiveDirInnerCall>();
        dir->setBucket(frame.bucket());
        dir->setPath(frame.key());
        dir->setStorageClass(storageClass);
        dir->setListType(frame.listType());
        // The outcome is not tested here: both lists are taken from the response after a failure
        // too, so the caller still sees which keys moved and which were skipped.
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
    // One file gives one entry: a failed run adds its skip result and nothing to the archive list.
    if (ok) {
        archived->archiveResultList->push_back(file->getResponse()->getArchiveResult());
    } else {
        archived->skipResultList->push_back(file->getResponse()->getSkipResult());
    }
    result = archived;
}
