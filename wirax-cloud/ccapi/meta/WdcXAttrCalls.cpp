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
    std::shared_ptr<WdoFileMetaInfo> meta;
    if (found && !wdcMetaInfoOf(frame, *found, word, meta)) {
        return nullptr;
    }
    if (!meta) {
        LOG(ERROR) << "shouldn't be here";
        frame.handle()->setError(WdoCode::InvalidArgument, "metaInfo or xAttr is null");
    }
    return meta;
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

// What every call here shares: the frame, the path's meta info, and the closing success line.
// `answer` builds the result from the meta info, or gives null after setting an error on the
// handle; the call's result is set only when the call succeeds.
template <class Options, class Result, class Answer>
void answerFromMetaInfo(const std::shared_ptr<WdoStoreHandleCtx>& ctx, const std::shared_ptr<Options>& options,
                        const std::string& word, Result& result, Answer answer) {
    WdcMetaCallFrame frame(ctx, options);
    auto meta = metaInfoOf(frame, options, word);
    if (!meta) {
        return;
    }
    auto answered = answer(frame, *meta);
    if (!answered) {
        return;
    }
    result = answered;
    frame.succeed("Successfully " + word + " " + frame.keyInBucket());
}

// Owner, group, permission and the parsed ACL entries; null (4120 on the handle) when the
// stored ACL text does not parse.
std::shared_ptr<WdoAclStatus> aclStatusOf(WdcMetaCallFrame& frame, const WdoFileMetaInfo& meta) {
    auto status = std::make_shared<WdoAclStatus>();
    const auto spec = meta.getAclSpec();
    if (spec && !spec->empty()) {
        auto entries = WdoAclEntry::parseAclSpec(spec, true);
        if (!entries) {
            frame.handle()->setError(WdoCode::InvalidArgument, "stored acl spec is not valid");
            return nullptr;
        }
        status->setEntries(entries);
    }
    status->setOwner(meta.getOwner());
    status->setGroup(meta.getGroup());
    if (auto permission = meta.getPermission()) {
        status->setPermission(permission);
        status->setStickyBit(permission->getStickyBit());
    }
    return status;
}

}  // namespace

void WdcGetXAttrsCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    answerFromMetaInfo(ctx, options, "GetXAttrs", result, [this](WdcMetaCallFrame&, const WdoFileMetaInfo& meta) {
        auto stored = storedAttributes(meta);
        if (!options->xattrs) {
            return stored;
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
        return picked;
    });
}

void WdcListXAttrsCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    answerFromMetaInfo(ctx, options, "ListXAttrs", result,
                       [](WdcMetaCallFrame&, const WdoFileMetaInfo& meta) { return storedAttributes(meta); });
}

void WdcGetAclStatusCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    answerFromMetaInfo(ctx, options, "GetAclStatus", result, aclStatusOf);
}
