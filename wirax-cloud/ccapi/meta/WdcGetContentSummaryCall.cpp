/*
 * Adds up bytes, files and directories under one path by handing the work to one of two inner
 * walks and copying their totals into the result. A call frame resolves the path, reads the
 * options, writes the log lines and supplies the handle that carries any failure. The steps depend
 * on their order: options are read before the page size is tested, and the walk is checked before
 * its response is used. The result is set only once the totals are known.
 */
#include "wirax-cloud/ccapi/meta/WdcGetContentSummaryCall.h"

#include <string>

#include "wirax-cloud/ccapi/meta/WdcMetaCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/meta/call/WdcContentSummaryCalls.h"
#include "wirax-store/core/WdoContentSummary.h"
#include "wirax-store/core/WdoStatus.h"

namespace {

const char* summaryFlag(bool value) { return value ? "1" : "0"; }

}  // namespace

void WdcGetContentSummaryCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WdcMetaCallFrame frame(ctx, options);
    // The null test on options comes before the first dereference.
    if (!frame.ok() || !options || !frame.resolve(options->path) || !frame.readOptions(*options)) {
        return;
    }
    // A page of no keys would never move the walk on.
    if (options->maxKeys < 1) {
        frame.handle()->setError(WdoCode::OptionParseError,
                                 std::make_shared<std::string>("WDO_LIST_OPTS_MAX_KEYS should be at least 1, got " +
                                                               std::to_string(options->maxKeys)));
        return;
    }
    const auto& key = frame.key();
    const auto& bucket = frame.bucket();
    const std::string where = WdcMetaCallFrame::shown(key) + " from bucket " + WdcMetaCallFrame::shown(bucket);
    frame.begin("GetContentSummary " + where + " versions " + summaryFlag(options->versions) + " recursive " +
                summaryFlag(options->recursive) + " parallel " + summaryFlag(options->parallel) + " batchSize " +
                std::to_string(options->maxKeys) + " listType " + std::to_string(frame.listType()));
    // Sets what both walks share, through their base class. The recursive flag is left out because
    // only the parallel walk is given it; in the other branch it appears in the start line and has
    // no further effect.
    auto fill = [&](WdcContentSummaryCallBase& walk) {
        walk.setBucket(bucket);
        walk.setPath(key);
        walk.setVersions(options->versions);
        walk.setBatchSize(options->maxKeys);
        walk.setListType(frame.listType());
    };
    std::shared_ptr<WdcContentSummaryResponse> sums;
    const char* word = options->parallel ? "GetContentSummaryParallel" : "GetContentSummary";
    if (options->parallel) {
        auto walk = frame.make<WdcGetContentSummaryParallelCall>();
        fill(*walk);
        walk->setRecursive(options->recursive);
        walk->execute(frame.handle());
        sums = walk->getResponse();
    } else {
        auto walk = frame.make<WdcGetContentSummaryInnerCall>();
        fill(*walk);
        walk->execute(frame.handle());
        sums = walk->getResponse();
    }
    // Both walks leave their outcome on the handle, so it is checked here once for either branch,
    // before the response is looked at.
    if (!frame.checked(word)) {
        return;
    }
    // A walk that passed the check but has no response ends in InternalError rather than a null
    // dereference below.
    if (!sums) {
        frame.handle()->setError(WdoCode::InternalError, "content summary response is null");
        return;
    }
    auto summary = std::make_shared<WdoContentSummary>();
    summary->length = sums->getFileSize();
    summary->fileCount = sums->getFileCount();
    summary->directoryCount = sums->getDirectoryCount();
    summary->quota = -1;
    // Replicas are not counted: a total of 30 bytes gives length 30 and spaceConsumed 30.
    summary->spaceConsumed = summary->length;
    summary->spaceQuota = -1;
    result = summary;
    frame.succeed(std::string("Successfully ") + word + " " + where + " fileSize " + std::to_string(summary->length) +
                  " fileCount " + std::to_string(summary->fileCount) + " directoryCount " +
                  std::to_string(summary->directoryCount));
}
