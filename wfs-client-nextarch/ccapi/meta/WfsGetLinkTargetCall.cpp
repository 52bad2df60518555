/*
 * Asks the namespace service for the target of a symbolic link and rewrites it as a full URL. The
 * frame resolves the request's path, and the body given to frame.run sends the query, makes the
 * target absolute and puts it into a copy of the request's URL. Each failure in the body returns
 * null.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsGetLinkTargetCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetLinkTargetInnerCall.h"
#include "wfs-common-nextarch/core/util/WfsUrl.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomUtil.h"
#include "wirax-store/core/WdoHandleCtx.h"

void WfsGetLinkTargetCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    if (!frame.ok() || !frame.resolve(options ? options->path : nullptr)) {
        return;
    }
    auto& handle = frame.handle();
    const auto bucket = WfsMetaCallFrame::shown(frame.bucket());
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& p) {
        std::shared_ptr<std::string> answer;
        const auto where = WfsMetaCallFrame::shown(p) + " from bucket " + bucket;
        auto inner = frame.make<WfsGetLinkTargetInnerCall>();
        inner->setPath(p);
        if (!frame.send("GetLinkTarget " + where, *inner,
                        "Failed to GetLinkTarget " + WfsMetaCallFrame::shown(p) + " files from bucket " + bucket)) {
            return answer;
        }
        auto target = inner->getResponse()->getTargetPath();
        // A relative target is taken from the link's own directory, as the resolver takes it.
        std::shared_ptr<std::string> absolute;
        // An absent or empty target stands for the root. For a link /a/b/l, the target /x is used
        // as it is, while c/d is joined to the parent /a/b and gives /a/b/c/d.
        if (!target || target->empty()) {
            absolute = std::make_shared<std::string>("/");
        } else if ((*target)[0] == '/') {
            absolute = WfsUrl::CanonicalizePath(target);
        } else {
            absolute = WfsUrl::CanonicalizePath(WfsUrl::GetAbsPath(WcomUtil::getParent(p), target));
        }
        // The URL is parsed again from its text so that setPath changes a new object and leaves
        // the frame's URL alone. The separate parse context keeps a parse error off the request's
        // handle, where InvalidPath is set instead.
        auto text = frame.url()->toString();
        auto url = std::make_shared<WfsUrl>(text);
        auto parseCtx = std::make_shared<WdoHandleCtx>();
        url->init(parseCtx);
        if (!parseCtx->isOk() || !absolute) {
            // Named by the link's path: the request's text may carry user info.
            handle->setError(WdoCode::InvalidPath,
                             std::make_shared<std::string>("target of link " + *p + " does not make a valid path"));
            LOG(WARNING) << "shouldn't be here, parse new path failed, path " << *p;
            return answer;
        }
        url->setPath(absolute);
        answer = url->toString();
        frame.succeed("Successfully GetLinkTarget " + where + " target " + *answer);
        return answer;
    });
}
