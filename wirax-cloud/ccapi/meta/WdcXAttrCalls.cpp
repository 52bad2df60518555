#include "wirax-cloud/ccapi/meta/WdcXAttrCalls.h"

#include <string>
#include <vector>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/ccapi/meta/WdcMetaCallFrame.h"
#include "wirax-cloud/ccapi/meta/WdcStatusKeys.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/meta/call/WdcGetFileStatusInnerResponse.h"
#include "wirax-store/core/WdoAclStatus.h"
#include "wirax-store/core/WdoFileMetaInfo.h"
#include "wirax-store/core/WdoFilePermission.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoXAttr.h"

namespace {

using XAttrList = WdoFileMetaInfo::XAttrList;

// The frame up to the path status; the meta info of the path, or null when the call ends
// (with 4120 on the handle when the status carries none).
template <class Options>
std::shared_ptr<WdoFileMetaInfo> metaInfoOf(WdcMetaCallFrame& frame, const std::shared_ptr<Options>& options,
                                            const std::string& word) {
    WdcStatusKeys flags;
    if (!wdcOpened(frame, options, flags)) {
        return nullptr;
    }
    frame.begin(word + " " + frame.keyInBucket());
    auto found = wdcLookUpStatus(frame, frame.key(), flags, word);
    if (!frame.ok()) {
        return nullptr;
    }
    auto meta = found ? found->getMetaInfo() : nullptr;
    if (!meta) {
        LOG(ERROR) << "shouldn't be here";
        frame.handle()->setError(WdoCode::InvalidArgument, "metaInfo or xAttr is null");
    }
    return meta;
}

void xattrSucceeded(const WdcMetaCallFrame& frame, const std::string& word) {
    frame.succeed("Successfully " + word + " " + frame.keyInBucket());
}

bool hasName(const std::shared_ptr<WdoXAttr>& attr) { return attr && attr->getName() && !attr->getName()->empty(); }

bool sameXAttr(const WdoXAttr& stored, const WdoXAttr& wanted) {
    return stored.getNameSpace() == wanted.getNameSpace() && *stored.getName() == *wanted.getName();
}

// The stored list itself, or a new empty one for meta info that holds none.
std::shared_ptr<XAttrList> storedAttributes(const WdoFileMetaInfo& meta) {
    auto stored = meta.getXAttrs();
    return stored ? stored : std::make_shared<XAttrList>();
}

}  // namespace

void WdcGetXAttrsCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WdcMetaCallFrame frame(ctx, options);
    auto meta = metaInfoOf(frame, options, "GetXAttrs");
    if (!meta) {
        return;
    }
    auto stored = storedAttributes(*meta);
    if (!options->xattrs) {
        result = stored;
        xattrSucceeded(frame, "GetXAttrs");
        return;
    }
    std::vector<std::shared_ptr<WdoXAttr>> wanted;
    for (const auto& attr : *options->xattrs) {
        if (hasName(attr)) {
            wanted.push_back(attr);
        }
    }
    auto picked = std::make_shared<XAttrList>();
    for (const auto& attr : *stored) {
        if (!hasName(attr)) {
            continue;
        }
        for (const auto& want : wanted) {
            if (sameXAttr(*attr, *want)) {
                picked->push_back(attr);
                break;
            }
        }
    }
    result = picked;
    xattrSucceeded(frame, "GetXAttrs");
}

void WdcListXAttrsCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WdcMetaCallFrame frame(ctx, options);
    auto meta = metaInfoOf(frame, options, "ListXAttrs");
    if (!meta) {
        return;
    }
    result = storedAttributes(*meta);
    xattrSucceeded(frame, "ListXAttrs");
}

void WdcGetAclStatusCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WdcMetaCallFrame frame(ctx, options);
    auto meta = metaInfoOf(frame, options, "GetAclStatus");
    if (!meta) {
        return;
    }
    auto status = std::make_shared<WdoAclStatus>();
    const auto spec = meta->getAclSpec();
    if (spec && !spec->empty()) {
        auto entries = WdoAclEntry::parseAclSpec(spec, true);
        if (!entries) {
            frame.handle()->setError(WdoCode::InvalidArgument, "stored acl spec is not valid");
            return;
        }
        status->setEntries(entries);
    }
    status->setOwner(meta->getOwner());
    status->setGroup(meta->getGroup());
    if (auto permission = meta->getPermission()) {
        status->setPermission(permission);
        status->setStickyBit(permission->getStickyBit());
    }
    result = status;
    xattrSucceeded(frame, "GetAclStatus");
}
