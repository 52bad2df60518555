/*
 * Checks and encodes the source paths of a concat in the check hook, then lets runPath() deal with
 * the target.
 */
#include "wfs-client-nextarch/core/meta/call/WfsConcatFileCall.h"

void WfsConcatFileCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    const auto& given = request->getSources();
    // Counts the list as given, null entries included: three entries with one null show srcsSize 3
    // while two are sent.
    const size_t count = given ? given->size() : 0;
    WfsInnerCallFrame::Lines lines;
    lines.before = "ConcatFile for ";
    lines.success = "Successfully ConcatFile ";
    lines.failure = "Failed to NS META ConcatFile for ";
    lines.suffix =
        " srcsSize " + std::to_string(count) + " clientName " + WfsInnerCallFrame::shown(request->getClientName());
    lines.check = [&](WfsInnerCallFrame::Lines&) {
        auto encoded = std::make_shared<WfsConcatFileRequest::SourceList>();
        for (const auto& source : given ? *given : WfsConcatFileRequest::SourceList()) {
            if (!source) continue;
            auto path = source->path;
            if (!WfsInnerCallFrame::checkPath(*this, ctx, path, "Failed to check source path")) return false;
            encoded->push_back(std::make_shared<WdoConcatSource>(
                WdoConcatSource{source->bucket, source->key, WfsHttpRequest::encodePath(path)}));
        }
        // The request now holds encoded paths in place of the caller's list, so the sources must
        // be set again before another execute().
        request->setSources(encoded);
        return true;
    };
    runPath(ctx, lines);
}
