/*
 * Returns the checksum stored with an object, picked by type from the answer of a path status
 * lookup; no data is read or hashed. Unsupported types are refused first, then the path is looked
 * up, a symbolic link is replaced by its target's status, and folders and objects without the
 * wanted checksum are refused. Refusals leave a NotSupported status on the frame's handle, while
 * failed lookups just end the call. The result is built last, from whichever status the lookups
 * ended with.
 */
#include "wirax-cloud/ccapi/meta/WdcGetFileChecksumCall.h"

#include <string>

#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/ccapi/meta/WdcMetaCallFrame.h"
#include "wirax-cloud/ccapi/meta/WdcStatusKeys.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/meta/call/WdcGetFileStatusInnerResponse.h"
#include "wirax-cloud/core/object/WdcObjectHttpOptions.h"
#include "wirax-cloud/core/object/call/WdcKvyGetSymlinkCall.h"
#include "wirax-cloud/core/object/response/WdcKvyGetSymlinkResponse.h"
#include "wirax-store/core/WdoObjectChecksum.h"
#include "wirax-store/core/WdoStatus.h"

namespace {

using InnerResponse = WdcGetFileStatusInnerResponse;

const char* checksumFlag(bool value) { return value ? "1" : "0"; }

// Only records the refusal on the handle; it does not end the call, so each caller must return
// right after it.
void refuseChecksum(WdcMetaCallFrame& frame, const std::string& message) {
    frame.handle()->setObjectStatus(
        std::make_shared<WdcObjectStatus>(WdoCode::NotSupported, std::make_shared<std::string>(message)));
}

// Anything other than the two CRC types falls to the MD5 text, so the type must have been
// validated before this is called.
std::shared_ptr<std::string> storedText(const InnerResponse& status, int type) {
    switch (type) {
        case WdcGetFileChecksumCall::kCrc32:
            return status.getChecksumCrc32();
        case WdcGetFileChecksumCall::kCrc64:
            return status.getChecksumCrc64();
        default:
            return status.getChecksumMd5();
    }
}

}  // namespace

void WdcGetFileChecksumCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WdcMetaCallFrame frame(ctx, options);
    WdcStatusKeys flags;
    if (!wdcOpened(frame, options, flags)) {
        return;
    }
    const int type = options->checksumType;
    const std::string where = frame.keyInBucket();
    frame.begin("GetFileChecksum " + where + " checksumType " + std::to_string(type) + " versions " +
                checksumFlag(flags.versions) + " lsExtend " + checksumFlag(flags.extended) + " listType " +
                std::to_string(frame.listType()) + " skipListCheck " + checksumFlag(flags.skipListCheck));
    const bool kvy = frame.httpOptions()->getObjectType() == WDC_OBJECT_TYPE_KVY;
    // This must stay ahead of the lookup: it saves a request, and an unknown type such as 7 would
    // otherwise reach storedText and be answered with the MD5.
    if (type != kCrc32 && type != kCrc64 && type != kMd5) {
        refuseChecksum(frame, kvy ? "The checksum type " + std::to_string(type) + " is not supported."
                                  : std::string("The checksum type is not supported."));
        return;
    }
    // The S3 dialect keeps no CRC-64; its ETag is not one and must not be handed out as one.
    if (!kvy && type == kCrc64) {
        refuseChecksum(frame, "The checksum type " + std::to_string(type) + " is not supported for non-kvy.");
        return;
    }
    auto found = wdcLookUpStatus(frame, frame.key(), flags, "GetFileChecksum");
    if (!found) {
        return;
    }
    // A link is followed once, with no loop. From here on found describes the target, so the size,
    // checksum and etag are the target's, while the log text in where still names the link.
    if (!found->getIsFolder() && found->getIsSymlink()) {
        auto link = frame.make<WdcKvyGetSymlinkCall>();
        link->setBucket(frame.bucket());
        link->setObject(frame.key());
        if (!frame.run(*link, "KvyGetSymlinkCall")) {
            return;
        }
        auto target = link->getResponse() ? link->getResponse()->getTarget() : nullptr;
        // The target's own status: versions off and the default skip-list check.
        WdcStatusKeys targetFlags;
        // Only the extended flag carries over from the request; the other two keep their defaults.
        targetFlags.extended = flags.extended;
        found = wdcLookUpStatus(frame, target, targetFlags, "GetFileStatus");
        if (!found) {
            return;
        }
    }
    // Tested after the link step so that a link to a folder is refused just like a folder itself.
    if (found->getIsFolder()) {
        refuseChecksum(frame, "The path is a folder.");
        result.reset();
        return;
    }
    auto text = storedText(*found, type);
    // Absent and empty texts are treated alike, so a caller never receives an empty checksum as a
    // result.
    if (!text || text->empty()) {
        refuseChecksum(frame, "The object has no stored checksum of type " + std::to_string(type) + ".");
        return;
    }
    // For type 1 and an object of 5 bytes this holds size 5, the stored CRC-32 text and mode 1.
    result = std::make_shared<WdoObjectChecksum>(found->getSize(), text, type);
    frame.succeed("Successfully GetFileChecksum " + where + " etag " + WdcMetaCallFrame::shown(found->getEtag()) +
                  " versionId " + WdcMetaCallFrame::shown(found->getVersionId()) + " modifyTime " +
                  std::to_string(found->getModifyTime()) + " size " + std::to_string(found->getSize()) + " isFolder " +
                  checksumFlag(found->getIsFolder()) + " isSymlink " + checksumFlag(found->getIsSymlink()) +
                  " storageClass " + WdcMetaCallFrame::shown(found->getStorageClass()) + " checksumCrc32 " +
                  WdcMetaCallFrame::shown(found->getChecksumCrc32()) + " checksumCrc64 " +
                  WdcMetaCallFrame::shown(found->getChecksumCrc64()) + " checksumMd5 " +
                  WdcMetaCallFrame::shown(found->getChecksumMd5()) + " restoreStatus " +
                  std::to_string(found->getRestoreStatus()));
}
