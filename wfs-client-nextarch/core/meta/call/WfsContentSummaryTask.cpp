/*
 * Adds up the files, bytes and subdirectories below one directory. execute() lists a page, works
 * out where the next one starts, adds the page's totals to the summary, then starts a new task for
 * each subdirectory and waits for them. The whole tree of tasks shares one summary, one set of
 * options and one error map. Totals added before a failure stay in the summary, so a count is
 * complete only if the error map is empty.
 */
#include "wfs-client-nextarch/core/meta/call/WfsContentSummaryTask.h"

#include <vector>

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetListingCall.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/ccapi/WfsSummary.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomPageMarkerGuard.h"
#include "wirax-cloud/core/WdcTaskGroup.h"

WfsContentSummaryTask::WfsContentSummaryTask(std::shared_ptr<WfsSummary> summary, std::shared_ptr<std::string> path,
                                             std::shared_ptr<std::string> startAfter,
                                             std::shared_ptr<WfsHttpOptions> options,
                                             std::shared_ptr<WfsSummaryErrorMap> errors)
    : summary(std::move(summary)),
      path(std::move(path)),
      startAfter(std::move(startAfter)),
      options(std::move(options)),
      errors(std::move(errors)) {}

// The key ends in the directory, as in "<text> on /a/b", so that entries from different tasks can
// be told apart in the shared map.
void WfsContentSummaryTask::fail(const std::shared_ptr<WfsStatus>& status, const std::string& text) {
    errors->insertOrAssign(std::make_shared<std::string>(text + " on " + *path), status);
}

void WfsContentSummaryTask::execute() {
    if (VLOG_IS_ON(99)) {
        LOG(INFO) << "GetContentSummaryCall->WfsContentSummaryTask execute on path : [" << *path << "], startAfter : ["
                  << *startAfter << "]";
    }
    // Each page starts after a name of this directory taken from the page before: one used
    // already means the service answers pages this task has counted, so it would count them
    // again and again.
    WcomPageMarkerGuard guard(WcomPageMarkerGuard::Kind::kOpaque, *startAfter);
    // To be called only after guard.advance() has returned false, since the message quotes the
    // guard's reason.
    const auto refused = [&] {
        fail(std::make_shared<WfsStatus>(WfsCode::Corruption,
                                         "Truncated listing page " + guard.refusal() + " of " + *path, ""),
             "Truncated listing page cannot be followed");
    };
    while (true) {
        auto handle = std::make_shared<WfsStoreHandleCtx>();
        WfsGetListingCall listing(options);
        listing.setPath(path);
        listing.setNeedLocation(false);
        // The service resumes after a name; a start-after path gives its last component.
        auto marker = startAfter;
        // For "/a/b/c" the last slash is at 4, so the marker is "c". A name without a slash, or
        // one ending in a slash, is passed on whole.
        if (!startAfter->empty()) {
            const auto slash = startAfter->rfind('/');
            if (slash != std::string::npos && slash + 1 < startAfter->size()) {
                marker = std::make_shared<std::string>(startAfter->substr(slash + 1));
            }
        }
        listing.setMarker(marker);
        listing.execute(handle);
        if (!handle->isOk()) {
            fail(handle->getWfsStatus(), handle->getStatus()->toString());
            return;
        }
        const auto entries = listing.getDirectoryListing();
        const bool truncated = listing.isIsTruncated();
        if (entries->empty()) {
            if (!truncated) return;
            // An empty page that says more follow can only go on from the service's marker.
            const auto& next = listing.getNextMarker();
            // A missing marker reaches the guard as an empty view, so null is never dereferenced.
            if (!guard.advance(next ? std::string_view(*next) : std::string_view())) {
                refused();
                return;
            }
            startAfter = next;
            continue;
        }
        // Taken from the unfiltered page, so the listing moves on even if the last entry is the
        // directory itself.
        startAfter = entries->back()->getPath();
        // Tested before anything is counted, so a refused page adds nothing to the totals. The
        // last page needs no test because nothing is asked for after it.
        if (truncated && !guard.advance(startAfter ? std::string_view(*startAfter) : std::string_view())) {
            refused();
            return;
        }
        if (VLOG_IS_ON(11)) {
            LOG(INFO) << "GetContentSummaryCall->WfsContentSummaryTask execute on path : [" << *path << "], hasNext: ["
                      << (truncated ? 1 : 0) << "], resultCount : [" << entries->size() << "], startAfter : ["
                      << *startAfter << "]";
        }
        std::vector<std::shared_ptr<std::string>> subdirectories;
        int64_t files = 0;
        int64_t bytes = 0;
        for (const auto& entry : *entries) {
            const auto& entryPath = entry->getPath();
            // Without this a directory listed inside itself would start a task on itself without
            // end. For "/a" both "/a" and "/a/" are skipped, for "/a/" also "/a"; "/ab" is kept.
            if (*entryPath == *path || *entryPath == *path + "/" || *entryPath + "/" == *path) {
                if (VLOG_IS_ON(99)) LOG(INFO) << "Skip self " << *path << " listed path " << *entryPath;
                continue;
            }
            if (entry->isDir()) {
                if (VLOG_IS_ON(99)) LOG(INFO) << "GetContentSummaryCall dir " << *path << " listed path " << *entryPath;
                subdirectories.push_back(entryPath);
            } else {
                ++files;
                bytes += entry->getLen();
            }
        }
        // Two directories and three files of 10, 20 and 30 bytes add 2, 3 and 60. The directory
        // being listed is not counted itself. The adds are atomic because other tasks update the
        // same summary; relaxed order is enough for plain sums.
        summary->directoryCount.fetch_add(static_cast<int64_t>(subdirectories.size()), std::memory_order_relaxed);
        summary->fileCount.fetch_add(files, std::memory_order_relaxed);
        summary->length.fetch_add(bytes, std::memory_order_relaxed);
        if (!subdirectories.empty()) {
            WdcTaskGroup children;
            for (const auto& directory : subdirectories) {
                // The child reads summary, options and errors through this, so the task must
                // outlive its children; the wait below ensures that. The directory is captured by
                // value because the loop variable ends with each round.
                children.run([this, directory]() {
                    WfsContentSummaryTask(summary, directory, std::make_shared<std::string>(), options, errors)
                        .execute();
                });
            }
            children.wait();
        }
        if (!truncated) return;
    }
}
