#include "wirax-cloud/ccapi/meta/WdcMetaUpdateCalls.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <string>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/ccapi/meta/WdcMetaCallFrame.h"
#include "wirax-cloud/ccapi/meta/WdcStatusKeys.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/meta/call/WdcCreateDirInnerCall.h"
#include "wirax-cloud/core/meta/call/WdcGetFileStatusInnerResponse.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcObjectHttpOptions.h"
#include "wirax-cloud/core/object/call/WdcCopyObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcHeadObjectInnerCall.h"
#include "wirax-cloud/core/object/response/WdcHeadObjectInnerResponse.h"
#include "wirax-store/core/WdoFileMetaInfo.h"
#include "wirax-store/core/WdoFilePermission.h"
#include "wirax-store/core/WdoStatus.h"

namespace {

using MetaInfoPtr = std::shared_ptr<WdoFileMetaInfo>;
// The meta info to write, from the one the path carries now (null when it carries none).
using MetaChange = std::function<MetaInfoPtr(const MetaInfoPtr& current)>;

// The words of one call's log lines.
struct UpdateWords {
    std::string statusFailure;  // after the status lookup
    std::string writeFailure;   // after the write
};

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The meta info to change: the path's own, else the record's, else an empty one. A copy,
// so neither the caller's record nor a parsed answer is changed.
MetaInfoPtr startingMeta(const MetaInfoPtr& current, const MetaInfoPtr& fromRecord) {
    if (current) return std::make_shared<WdoFileMetaInfo>(*current);
    if (fromRecord) return std::make_shared<WdoFileMetaInfo>(*fromRecord);
    return std::make_shared<WdoFileMetaInfo>();
}

// True when the meta info can be written as the object's metadata; otherwise the handle
// holds the encoder's failure and nothing is sent.
bool encodable(WdcMetaCallFrame& frame, const MetaInfoPtr& meta) {
    if (!meta) return true;
    auto probe = std::make_shared<WdcStoreHandleCtx>();
    WdcKvyUtils::fileMetaInfoToJsonString(probe, meta);
    if (probe->isOk()) return true;
    frame.handle()->setStatus(probe->getStatus());
    return false;
}

// The file's copy onto itself: the new meta info, every other user-metadata value and the
// storage class of the HEAD, and the HEAD's ETag as the condition of the copy.
void copyOntoItself(WdcMetaCallFrame& frame, WdcHeadObjectInnerResponse& head, const MetaInfoPtr& meta,
                    const UpdateWords& words) {
    if (!encodable(frame, meta)) {
        frame.checked(words.writeFailure);
        return;
    }
    auto copy = frame.make<WdcCopyObjectInnerCall>();
    copy->setSrcBucket(frame.bucket());
    copy->setDstBucket(frame.bucket());
    copy->setSrcObject(frame.key());
    copy->setDstObject(frame.key());
    copy->setMetadataDirective(true);
    copy->setMetaInfo(meta);
    const bool s3 = frame.httpOptions()->getObjectType() == WDC_OBJECT_TYPE_S3;
    const std::string metaPrefix = s3 ? "x-amz-meta-" : "x-kvy-meta-";
    const std::string metaInfoHeader = metaPrefix + "wirax";
    for (const auto& [name, value] : head.getHeaders()) {
        auto header = lowered(name);
        if (header.starts_with(metaPrefix) && header != metaInfoHeader) copy->setUserMeta(header, value);
    }
    auto storageClass = head.getStorageClass();
    if (storageClass && !storageClass->empty()) copy->setStorageClass(storageClass);
    copy->setSourceIfMatch(head.getEtag());
    frame.run(*copy, words.writeFailure);
}

// Writes the path's object again with the meta info `change` gives. A file is found by a
// HEAD of its key (which also gives everything the copy keeps); any other path goes through
// the status lookup, and a directory's marker is written again.
bool updateMeta(WdcMetaCallFrame& frame, const WdcStatusKeys& keys, const UpdateWords& words,
                const MetaChange& change) {
    if (!frame.key()->empty()) {
        auto head = frame.make<WdcHeadObjectInnerCall>();
        head->setBucket(frame.bucket());
        head->setObject(frame.key());
        auto probe = std::make_shared<WdcStoreHandleCtx>();
        head->execute(probe);
        if (probe->isOk()) {
            copyOntoItself(frame, *head->getResponse(), change(head->getResponse()->getMetaInfo()), words);
            return frame.handle()->isOk();
        }
        if (!probe->getStatus()->isFileNotFound()) {
            frame.handle()->setStatus(probe->getStatus());
            frame.checked(words.statusFailure);
            return false;
        }
    }
    auto response = wdcLookUpStatus(frame, frame.key(), keys, words.statusFailure);
    if (!frame.ok()) return false;
    if (!response) {
        LOG(ERROR) << "shouldn't be here";
        frame.handle()->setError(WdoCode::InternalError, "response is null");
        return false;
    }
    if (!response->getIsFolder()) {
        // The object went away between the HEAD and the lookup: nothing to copy.
        frame.handle()->setError(WdoCode::FileNotFound,
                                 std::make_shared<std::string>("File not found: " + *frame.key() + " in bucket " +
                                                               WdcMetaCallFrame::shown(frame.bucket())));
        frame.checked(words.statusFailure);
        return false;
    }
    std::shared_ptr<WdoFileMetaInfo> current;
    if (!wdcMetaInfoOf(frame, *response, words.statusFailure, current)) return false;
    auto meta = change(current);
    if (!encodable(frame, meta)) {
        frame.checked(words.writeFailure);
        return false;
    }
    auto marker = frame.make<WdcCreateDirInnerCall>();
    marker->setBucket(frame.bucket());
    marker->setPath(frame.key());
    marker->setCreateParent(false);
    marker->setMetaInfo(meta);
    return frame.run(*marker, words.writeFailure);
}

}  // namespace

void WdcSetMetaCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    result = false;
    WdcMetaCallFrame frame(ctx, options);
    WdcStatusKeys keys;
    if (!wdcOpened(frame, options, keys)) return;
    frame.begin("SetMeta " + frame.keyInBucket());
    const auto given = options->metaInfo;
    if (!updateMeta(frame, keys, {"SetMeta", "SetMeta"}, [&given](const MetaInfoPtr&) { return given; })) {
        return;
    }
    result = true;
    frame.succeed("Successfully SetMeta " + frame.keyInBucket());
}

void WdcSetOwnerCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    result = false;
    WdcMetaCallFrame frame(ctx, options);
    WdcStatusKeys keys;
    if (!wdcOpened(frame, options, keys)) return;
    frame.begin("SetOwner " + frame.keyInBucket() + " user " + WdcMetaCallFrame::shown(options->user) + " group " +
                WdcMetaCallFrame::shown(options->group));
    const auto& record = *options;
    auto change = [&record](const MetaInfoPtr& current) {
        auto meta = startingMeta(current, record.metaInfo);
        if (record.user && !record.user->empty()) meta->setOwner(record.user);
        if (record.group && !record.group->empty()) meta->setGroup(record.group);
        return meta;
    };
    if (!updateMeta(frame, keys, {"SetOwner", "SetOwner"}, change)) return;
    result = true;
    frame.succeed("Successfully SetOwenr " + frame.keyInBucket());
}

void WdcSetPermissionCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    result = false;
    WdcMetaCallFrame frame(ctx, options);
    WdcStatusKeys keys;
    if (!wdcOpened(frame, options, keys)) return;
    const int16_t permission = options->permission;
    frame.begin("SetPermission " + frame.keyInBucket() + " perm " + std::to_string(permission));
    // Mode bits outside the permission and the sticky, setuid and setgid bits would be
    // dropped silently; a mode that does not fit is refused instead.
    if (permission < 0 || permission > 07777) {
        frame.handle()->setError(WdoCode::InvalidArgument,
                                 std::make_shared<std::string>("Invalid permission: " + std::to_string(permission)));
        frame.checked("SetPermission");
        return;
    }
    const auto fromRecord = options->metaInfo;
    auto change = [&fromRecord, permission](const MetaInfoPtr& current) {
        auto meta = startingMeta(current, fromRecord);
        meta->setPermission(std::make_shared<WdoFilePermission>(permission));
        return meta;
    };
    if (!updateMeta(frame, keys, {"SetPermisison", "SetPermission"}, change)) return;
    result = true;
    frame.succeed("Successfully SetPermission " + frame.keyInBucket());
}
