/*
 * Applies a file's meta info to a path by running up to five kinds of nested calls one after
 * another. execute first makes sure that a client service, a client, a usable path and the meta
 * info are there, then creates a separate call object per step from the same callOptions. The
 * steps share one handle, and after each of them stepDone reads its status to decide whether the
 * next may run. Nothing is rolled back, so the order of the steps decides what a partial failure
 * leaves behind.
 */
#include "wfs-client-nextarch/core/meta/call/WfsSetMetaInnerCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetAclInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetOwnerInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetPermissionInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetTimesInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetXAttrInnerCall.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoAclEntry.h"
#include "wirax-store/core/WdoFileMetaInfo.h"
#include "wirax-store/core/WdoFilePermission.h"
#include "wirax-store/core/WdoXAttr.h"
#include "wirax-store/core/http/WdoHttpClient.h"
#include "wirax-store/core/http/WdoHttpClientService.h"

WfsSetMetaInnerCall::WfsSetMetaInnerCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsSetMetaInnerRequest>()),
      response(std::make_shared<WfsSetMetaInnerResponse>()) {
    initRequestWithOptions(request);
}

// Must be called right after a step, while the handle still holds that step's status. On failure
// it keeps the code and replaces the message, so "Invalid acl spec: x" at step setAcl becomes "set
// meta failed at setAcl: Invalid acl spec: x".
bool WfsSetMetaInnerCall::stepDone(const std::shared_ptr<WfsStoreHandleCtx>& ctx, const std::string& step) {
    if (ctx->isOk()) return true;
    auto failed = ctx->getWfsStatus();
    LOG(WARNING) << "Failed to set meta path " << WfsInnerCallFrame::shown(request->getPath()) << " at step " << step;
    ctx->setWfsStatus(
        std::make_shared<WfsStatus>(failed->getCode(), "set meta failed at " + step + ": " + failed->getMessage()));
    return false;
}

void WfsSetMetaInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    if (!getClientService()) {
        ctx->setWfsStatus(std::make_shared<WfsStatus>(
            WfsCode::Corruption, "Failed to get WfsClientService, please check your configuration.", ""));
        return;
    }
    resetRequestTimeout(ctx, request->getRequestType());
    // Getting a client up front lets a failure here end the call before a step has changed the
    // path.
    auto client = getClientService()->getHttpClient(ctx, getCallOptions());
    if (!client || !ctx->isOk()) {
        LOG(ERROR) << "getHttpClient failed";
        return;
    }
    auto path = request->getPath();
    auto bucket = request->getBucket();
    // The later steps and the log lines dereference or forward path, so it has to pass this check
    // first.
    if (!WfsInnerCallFrame::checkPath(*this, ctx, path, "Failed to checkPath")) return;
    if (VLOG_IS_ON(3)) LOG(INFO) << "set meta path " << *path << " from bucket " << WfsInnerCallFrame::shown(bucket);
    CommonTimer timer;
    const auto& meta = request->getMetaInfo();
    if (!meta) {
        LOG(WARNING) << "The meta is null";
        return;
    }
    auto aclText = meta->getAclSpec();
    if (aclText && !aclText->empty()) {
        auto entries = WdoAclEntry::parseAclSpec(aclText, true);
        // An ACL text that does not parse is refused, not skipped: the path would end
        // without the ACL the caller asked for while the call reported success.
        if (!entries) {
            ctx->setWfsStatus(std::make_shared<WfsStatus>(WfsCode::InvalidArgument, "Invalid acl spec: " + *aclText));
            // The result is not needed here; the call is made to log the failure and put the step
            // name into the message set above.
            stepDone(ctx, "setAcl");
            return;
        }
        // A text that parses to no entries skips the step. WfsSetAclInnerCall would answer an
        // empty list with InvalidArgument, which would end the whole call.
        if (!entries->empty()) {
            WfsSetAclInnerCall acl(callOptions);
            acl.setPath(path);
            acl.setAclSpec(entries);
            acl.execute(ctx);
            if (!stepDone(ctx, "setAcl")) return;
        }
    }
    if (auto attrs = meta->getXAttrs()) {
        // Each attribute is its own RPC, so a failure on the third one leaves the first two set
        // and the remaining ones untouched.
        for (const auto& attr : *attrs) {
            WfsSetXAttrInnerCall set(callOptions);
            set.setPath(path);
            set.setXAttr(attr);
            set.setFlag(3);
            set.execute(ctx);
            // The step text is built before stepDone looks at the status, on success too, so a
            // null attribute must be handled here.
            if (!stepDone(ctx, "setXAttr " + WfsInnerCallFrame::shown(attr ? attr->getName() : nullptr))) return;
        }
    }
    auto owner = meta->getOwner();
    auto group = meta->getGroup();
    if ((owner && !owner->empty()) || (group && !group->empty())) {
        WfsSetOwnerInnerCall set(callOptions);
        set.setPath(path);
        // One of the two may be missing. With no owner and group "staff", the call gets user ""
        // and group "staff", both as non-null strings.
        set.setUser(std::make_shared<std::string>(owner ? *owner : std::string()));
        set.setGroup(std::make_shared<std::string>(group ? *group : std::string()));
        set.execute(ctx);
        if (!stepDone(ctx, "setOwner")) return;
    }
    if (auto permission = meta->getPermission()) {
        WfsSetPermissionInnerCall set(callOptions);
        set.setPath(path);
        set.setPermission(static_cast<int>(permission->toShort()));
        set.execute(ctx);
        if (!stepDone(ctx, "setPermission")) return;
    }
    // No condition guards this step, so both times are sent as meta holds them, even if meta has
    // nothing else to apply.
    WfsSetTimesInnerCall times(callOptions);
    times.setPath(path);
    times.setMtime(meta->getMtime());
    times.setAtime(meta->getAtime());
    times.execute(ctx);
    if (!stepDone(ctx, "setTimes")) return;
    if (VLOG_IS_ON(3)) {
        LOG(INFO) << "Successfully set meta path " << *path << " from bucket " << WfsInnerCallFrame::shown(bucket)
                  << " dur " << timer.elapsed2();
    }
}
