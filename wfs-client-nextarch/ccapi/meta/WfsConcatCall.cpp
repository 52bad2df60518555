/*
 * Builds a concat request from a target and its source list, and sends it at most twice. The
 * sources are first turned into paths inside the target's bucket, in list order, and one bad
 * source ends the call before anything is sent. If the first request ends with UnresolvedPath, the
 * links of the target and of the sources are resolved and the request is built again from the
 * resulting paths.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsConcatCall.h"

#include <vector>

#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsConcatFileCall.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoBatchTasks.h"
#include "wirax-store/core/WdoPath.h"

namespace {

using Sources = std::vector<std::shared_ptr<WdoConcatSource>>;

void refuse(const std::shared_ptr<WfsStoreHandleCtx>& handle, const std::string& message) {
    handle->setStatus(std::make_shared<WfsStatus>(WfsCode::InvalidArgument, message, ""));
}

}  // namespace

void WfsConcatCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    const auto optionPath = options ? options->path : nullptr;
    if (!frame.ok() || !frame.resolve(optionPath)) {
        return;
    }
    auto& handle = frame.handle();
    // An empty list is refused like a missing one, so a request carries at least one source.
    if (!options->sources || options->sources->empty()) {
        refuse(handle, "WiraxFS concat srcs shouldn't be NULL.");
        result = false;
        return;
    }
    const auto& bucket = frame.bucket();
    // The path inside the target's bucket of one source; null with the status set when the
    // source is empty, does not resolve or names another bucket.
    auto sourcePath = [&](const std::shared_ptr<WdoConcatSource>& source) -> std::shared_ptr<std::string> {
        if (!source || !source->path) {
            refuse(handle, "WiraxFS concat source shouldn't be NULL.");
            return nullptr;
        }
        auto url = frame.context()->resolveUri(ctx, source->path);
        if (!handle->isOk() || !url) {
            return nullptr;
        }
        // A missing bucket on either side counts as a mismatch, which also keeps the two
        // dereferences behind the null checks. With the target in bucket b1, a source in b2 is
        // refused, and so is a source without a bucket.
        if (!url->bucket || !bucket || *url->bucket != *bucket) {
            // Named by its path and bucket: the text the caller gave may carry user info.
            refuse(handle, "WiraxFS concat source " + WfsMetaCallFrame::shown(url->getPath()) + " in bucket " +
                               WfsMetaCallFrame::shown(url->bucket) + " is not in the target's bucket " +
                               WfsMetaCallFrame::shown(bucket));
            return nullptr;
        }
        return url->getPath();
    };
    std::vector<std::shared_ptr<std::string>> sources;
    // No source is skipped: the paths keep the caller's order and number, or the whole call ends
    // with the status sourcePath left on the handle.
    for (const auto& source : *options->sources) {
        auto path = sourcePath(source);
        if (!path) {
            return;
        }
        sources.push_back(path);
    }
    const size_t count = sources.size();
    // Makes a new inner call each time, so a second send carries only the paths given to it and
    // none added earlier. It returns false when the send fails, else the service's own answer,
    // which may also be false.
    auto attempt = [&](const std::shared_ptr<std::string>& target,
                       const std::vector<std::shared_ptr<std::string>>& paths) {
        auto inner = frame.make<WfsConcatFileCall>();
        inner->setPath(target);
        for (const auto& path : paths) {
            // The path goes into a new source object, so the caller's entries in options keep the
            // paths they came with.
            auto source = std::make_shared<WdoConcatSource>();
            source->path = path;
            inner->addSource(std::move(source));
        }
        const auto sized = " sourcesSize " + std::to_string(count);
        if (!frame.send("Concat " + WfsMetaCallFrame::shown(optionPath) + sized, *inner,
                        frame.failedOn("Concat", target) + sized)) {
            return false;
        }
        const bool answer = inner->getResult();
        frame.succeed("Successfully Concat " + WfsMetaCallFrame::shown(optionPath) + sized + " result " +
                      std::to_string(answer));
        return answer;
    };
    result = attempt(frame.path(), sources);
    // Only UnresolvedPath leads to a second send; after success or another failure, the first
    // result and status stand.
    if (handle->getStatus()->code != WdoCode::UnresolvedPath) {
        return;
    }
    // A link in the target or in a source: resolve all of them once and send once more.
    handle->clear();
    // The handle must have been cleared by now: an UnresolvedPath left from the first attempt
    // would make the check below end the call before the second send.
    auto target = frame.context()->resolveSymlink(handle, frame.path(), options, RESOLVE_SYMLINK_FULL);
    if (!handle->isOk()) {
        return;
    }
    std::vector<std::shared_ptr<std::string>> resolved;
    // One source that fails to resolve stops the call here, so the second request never mixes
    // resolved and unresolved paths.
    for (const auto& path : sources) {
        auto real = frame.context()->resolveSymlink(handle, path, options, RESOLVE_SYMLINK_FULL);
        if (!handle->isOk()) {
            return;
        }
        resolved.push_back(real);
    }
    result = attempt(target, resolved);
}
