/*
 * Gathers the failures of directory work into one status and walks a listing page by page. A mutex
 * guards the list in WdcDirFailures, so several threads may add to it; applyTo reports what has
 * been added by then, so it belongs after the work has ended. WdcDirPageWalk takes no lock and
 * carries its position from one next to the following one.
 */
#include "wirax-cloud/core/meta/WdcDirTasks.h"

#include <algorithm>
#include <tuple>

#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStrUtil.h"

void WdcDirFailures::add(std::string key, int code, std::string message) {
    std::lock_guard lock(mutex);
    failures.push_back({std::move(key), code, std::move(message)});
}

// Code and message are copied out of the context before the lock is taken; a missing status counts
// as IOError.
void WdcDirFailures::add(std::string key, WdcStoreHandleCtx& ctx, WdcDirFailure::Outcome outcome) {
    const auto status = ctx.getStatus();
    WdcDirFailure failure{std::move(key), status ? status->code : WdoCode::IOError,
                          status && status->message ? *status->message : std::string("<null>"), outcome};
    std::lock_guard lock(mutex);
    failures.push_back(std::move(failure));
}

bool WdcDirFailures::empty() const {
    std::lock_guard lock(mutex);
    return failures.empty();
}

std::vector<WdcDirFailure> WdcDirFailures::sorted() const {
    std::vector<WdcDirFailure> all;
    {
        std::lock_guard lock(mutex);
        all = failures;
    }
    // Sorting by key, then message, then code keeps the reported failure independent of which
    // thread added first.
    std::sort(all.begin(), all.end(), [](const WdcDirFailure& a, const WdcDirFailure& b) {
        return std::tie(a.key, a.message, a.code) < std::tie(b.key, b.message, b.code);
    });
    return all;
}

// Leaves the context untouched when nothing failed. With three failures the status takes the code
// and message of the first in sorted order, plus " (and 2 more failures)".
bool WdcDirFailures::applyTo(std::shared_ptr<WdcStoreHandleCtx>& ctx) const {
    const auto all = sorted();
    if (all.empty()) return false;
    std::string message = all.front().message;
    if (all.size() > 1) message += " (and " + std::to_string(all.size() - 1) + " more failures)";
    ctx->setStatus(std::make_shared<WdcObjectStatus>(all.front().code, std::make_shared<std::string>(message)));
    return true;
}

WdcDirPageWalk::WdcDirPageWalk(std::shared_ptr<WdcObjectHttpOptions> options, std::shared_ptr<std::string> bucket,
                               std::shared_ptr<std::string> prefix, bool versions, int32_t listType, int32_t pageSize)
    : options(std::move(options)),
      bucket(std::move(bucket)),
      prefix(std::move(prefix)),
      versions(versions),
      listType(listType),
      pageSize(pageSize) {}

// False means the end or an error, so the caller has to check ctx. The last page still returns
// true: three pages give true three times, then false without a request.
bool WdcDirPageWalk::next(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    if (finished) return false;
    WdcListDirIteratorInnerCall call(options);
    call.setBucket(bucket);
    call.setPath(prefix);
    call.setVersions(versions);
    call.setListType(listType);
    call.setMaxKeys(pageSize);
    if (versions) {
        call.setMarker(marker);
        call.setVersionIdMarker(versionIdMarker);
    } else if (listType == 2) {
        call.setContinuationToken(token);
    } else {
        call.setMarker(marker);
    }
    // The page call refuses a truncated page without a next position of its own.
    call.execute(ctx);
    if (!ctx->isOk()) return false;
    current = call.getResponse();
    ++listed;
    if (!current->isTruncated()) {
        finished = true;
        return true;
    }
    const auto text = [](const std::shared_ptr<std::string>& s) { return s ? *s : std::string(); };
    // Version pages can stop inside one key, so the version id is part of the position: key "a"
    // gives "a", a newline and "v1", then the same with "v2".
    std::string position = versions ? text(current->getNextMarker()) + '\n' + text(current->getNextVersionIdMarker())
                           : listType == 2 ? text(current->getNextContinuationToken())
                                           : text(current->getNextMarker());
    if (!guard.advance(position)) {
        ctx->setStatus(std::make_shared<WdcObjectStatus>(
            WdoCode::IOError,
            std::make_shared<std::string>("Listing of prefix " + text(prefix) + " in bucket " + text(bucket) +
                                          " answered a truncated page " + guard.refusal())));
        return false;
    }
    // Stored only once the guard has accepted the position, so a refused page leaves the request
    // markers as they were.
    marker = std::make_shared<std::string>(text(current->getNextMarker()));
    versionIdMarker = std::make_shared<std::string>(text(current->getNextVersionIdMarker()));
    token = std::make_shared<std::string>(text(current->getNextContinuationToken()));
    return true;
}

// dir is used as given, with no separator added.
std::shared_ptr<std::string> wdcDirEndKey(const std::string& dir) {
    return std::make_shared<std::string>(dir + *WdoStrUtil::getEndKeyTail());
}
