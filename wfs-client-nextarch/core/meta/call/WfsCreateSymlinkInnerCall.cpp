#include "wfs-client-nextarch/core/meta/call/WfsCreateSymlinkInnerCall.h"

void WfsCreateSymlinkInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.check = [&](WfsInnerCallFrame::Lines& own) {
        auto target = request->getTarget();
        if (!WfsInnerCallFrame::checkPath(*this, ctx, target, "Failed to check Target Path")) return false;
        auto link = request->getLink();
        if (!WfsInnerCallFrame::checkPath(*this, ctx, link, "Failed to check Link Path")) return false;
        request->setTarget(target);
        request->setLink(link);
        const std::string words = *link + " to " + *target;
        own.before = "CreateSymlink " + words;
        own.success = "Successfully CreateSymlink " + words;
        own.failure = "Failed to NS META CreateSymlink " + words;
        return true;
    };
    runWithoutPath(ctx, lines);
}
