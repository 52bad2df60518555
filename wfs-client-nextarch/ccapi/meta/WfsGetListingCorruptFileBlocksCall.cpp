/*
 * Lists one page of a directory, then compares the blocks of each entry with the objects in the
 * object store. The listing runs first on the request's own handle, and its failure ends the call
 * without a result. The backend and the range size are then stored in members, which the worker
 * threads read while they check entries through isFileBlocksOk. After all workers are joined, the
 * entries and their checks are merged by index into the result, which keeps the listing's marker
 * and truncation flag.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsGetListingCorruptFileBlocksCall.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "coroutine/coro_io/thread_start.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetBlockLocationsCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetListingCall.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wfs-common-nextarch/ccapi/WfsLocatedBlock.h"
#include "wfs-common-nextarch/ccapi/WfsLocatedBlocksInfo.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeGetStatusRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyFileStatus.h"
#include "wfs-common-nextarch/core/util/WfsUtil.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-store/core/WdoFileStatusWithCorruptCheck.h"
#include "wirax-store/core/WdoGetListingCorruptFileBlocksResult.h"
#include "wirax-store/core/WdoStatus.h"

namespace {

// These two stand in for settings that are absent or not positive. Together they give 10 *
// 67108864 = 671088640 bytes for one block location request.
constexpr int32_t kDefaultPrefetchSize = 10;
constexpr int64_t kDefaultBlockSize = 67108864;
// Lower bound for a configured block size: a setting of 100 is raised to 512.
constexpr int64_t kMinBlockSize = 512;

}  // namespace

void WfsGetListingCorruptFileBlocksCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    if (!frame.ok() || !frame.resolve(options ? options->path : nullptr)) {
        return;
    }
    // Kept in a member because the workers build their location calls without the frame.
    httpOptions = frame.httpOptions();
    auto& handle = frame.handle();
    const auto rawPath = wcomOrNull(options->path);
    const auto urlPath = wcomOrNull(frame.path());
    const auto marker = options->marker;
    const int32_t maxKeys = options->maxKeys;
    VLOG(3) << "Get listing corrupt file blocks raw path " << rawPath << " path " << urlPath << " marker "
            << wcomOrNull(marker) << " maxKeys " << maxKeys;

    std::shared_ptr<InnerListResult> page;
    frame.run(page, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& resolved) {
        auto bodyPath = std::make_shared<std::string>(*resolved);
        const auto tail = " marker " + wcomOrNull(marker) + " maxKeys " + std::to_string(maxKeys);
        const std::string words = "Get listing invoked by corrupt file blocks check raw path " + rawPath + " path ";
        auto inner = frame.make<WfsGetListingCall>();
        inner->setPath(bodyPath);
        // The listing leaves block locations out; isFileBlocksOk asks for them file by file, in
        // bounded ranges.
        inner->setNeedLocation(false);
        inner->setMarker(marker);
        inner->setMaxKeys(maxKeys);
        std::shared_ptr<InnerListResult> listed;
        if (!frame.send(words + urlPath + tail, *inner, "Failed to " + words + *bodyPath + tail)) {
            return listed;
        }
        frame.succeed("Successfully " + words + urlPath + tail);
        listed = std::make_shared<InnerListResult>();
        listed->nextMarker = inner->getNextMarker();
        listed->isTruncated = inner->isIsTruncated();
        // Entries with their full paths: the listed directory joined with each name.
        listed->entries = inner->getDirectoryListing();
        return listed;
    });
    if (!handle->isOk() || !page) {
        return;
    }

    const auto entries = page->entries;
    // An empty page needs no backend and no threads, yet still produces a result with an empty
    // status list and the page's marker.
    const size_t n = entries ? entries->size() : 0;
    if (n > 0) {
        const auto& config = frame.context()->getConfig();
        // Both factors are at least 1, so the range is positive. The loop in isFileBlocksOk
        // depends on that: with a range of 0 its offset would never advance. A prefetch of 4 and
        // blocks of 1048576 bytes give ranges of 4194304 bytes.
        const int64_t prefetch =
            std::max<int64_t>(1, config && config->prefetchsize > 0 ? config->prefetchsize : kDefaultPrefetchSize);
        const int64_t blockSize = std::max<int64_t>(
            kMinBlockSize, config && config->defaultBlocksize > 0 ? config->defaultBlocksize : kDefaultBlockSize);
        locationRangeBytes = prefetch * blockSize;
        // These members must be set before the first thread starts, since the workers read them
        // without a lock.
        backendService = frame.context()->getBackendService();
        kvyBackend = backendService ? backendService->getKvyBackend() : nullptr;
        if (!kvyBackend) {
            // Without the object store nothing can be checked: an answer of unchecked entries
            // would read as a clean page.
            handle->setWfsStatus(
                WfsStatus::IOError("cloud backend is not available: blocks of " + urlPath + " cannot be checked"));
            LOG(WARNING) << wcomOrNull(handle->getErrMsg());
            return;
        }
    }

    // One slot per entry, sized before the threads start. Each worker writes only the slots whose
    // index it drew, and the vector never grows, so no lock is needed.
    auto checks = std::make_shared<std::vector<Check>>(n);
    if (n > 0) {
        auto next = std::make_shared<std::atomic<uint64_t>>(0);
        // Between 1 and n workers: a concurrency of 16 with 3 entries gives 3, and a concurrency
        // of 0 gives 1.
        const size_t workers = std::max<size_t>(
            1, std::min<size_t>(static_cast<size_t>(std::max<int32_t>(1, WfsStoreConfig::getDefaultConcurrency())), n));
        const auto store = handle->getWfsStoreSystem();
        const auto context = handle->getWfsStoreContext();
        const auto io = handle->getWfsIOContext();
        // Captures this, so the call object must outlive the workers; the joins below see to that.
        const auto checkAll = [this, entries, checks, next, store, context, io, n] {
            // fetch_add hands out each index once, so a worker held up by a large file does not
            // hold back the entries that the others can take. A worker ends when it draws an index
            // of n or more.
            for (uint64_t i = next->fetch_add(1); i < n; i = next->fetch_add(1)) {
                // Each entry on its own handle: one entry's failure is no one else's.
                auto own = std::make_shared<WfsStoreHandleCtx>(store, context, io);
                (*checks)[i] = isFileBlocksOk(own, (*entries)[i]);
            }
        };
        std::vector<std::thread> threads;
        threads.reserve(workers);
        for (size_t w = 0; w < workers; ++w) {
            std::thread thread;
            if (coro_io::start_thread(thread, checkAll)) {
                break;  // the checks go on with the threads that started
            }
            threads.push_back(std::move(thread));
        }
        if (threads.empty()) {
            checkAll();  // no thread could start: this one checks every entry
        }
        // The joins must come before the checks are read: they make the workers' writes visible
        // here. A std::thread destroyed while still joinable would also end the process.
        for (auto& thread : threads) {
            thread.join();
        }
    }

    auto made = std::make_shared<WdoGetListingCorruptFileBlocksResult>();
    made->statuses = std::make_shared<std::vector<std::shared_ptr<WdoFileStatusWithCorruptCheck>>>();
    made->statuses->reserve(n);
    // Statuses follow the order of the listing, whichever worker finished first.
    for (size_t i = 0; i < n; ++i) {
        auto entry = std::make_shared<WdoFileStatusWithCorruptCheck>();
        entry->fileStatus = WfsUtil::convertWfsFileStatus(frame.url(), (*entries)[i]);
        entry->corrupt = (*checks)[i].corrupt;
        // A stored failure is what makes an entry "check failed". A missing object gives corrupt =
        // true and no failure, while a failed request gives corrupt = false with its status.
        entry->checkFailed = static_cast<bool>((*checks)[i].failure);
        entry->checkStatus = (*checks)[i].failure;
        made->statuses->push_back(std::move(entry));
    }
    made->isTruncated = page->isTruncated;
    made->nextMarker = page->nextMarker;
    result = made;
    VLOG(3) << "Successfully Get listing corrupt file blocks raw path " << rawPath << " path " << urlPath << " marker "
            << wcomOrNull(marker) << " maxKeys " << maxKeys;
}

// Walks the file range by range, asks for the blocks of each range and looks up the object of each
// block. It stops at the first finding or failure, so at most one of the two is set. A null entry
// or one of length 0 sends no request and comes back with neither.
WfsGetListingCorruptFileBlocksCall::Check WfsGetListingCorruptFileBlocksCall::isFileBlocksOk(
    std::shared_ptr<WfsStoreHandleCtx>& handle, const std::shared_ptr<WfsFileStatus>& entry) {
    Check check;
    const int64_t length = entry ? entry->getLen() : 0;
    for (int64_t offset = 0; offset < length;) {
        // The last range is cut to the end of the file: a length of 1500 with ranges of 1000 gives
        // the requests (0, 1000) and (1000, 500).
        const int64_t range = std::min(length - offset, locationRangeBytes);
        auto locations = std::make_shared<WfsGetBlockLocationsCall>(httpOptions);
        locations->setPath(entry->getPath());
        locations->setOffset(offset);
        locations->setLength(range);
        locations->execute(handle);
        if (!handle->isOk()) {
            check.failure = handle->getStatus();
            return check;
        }
        const auto& response = locations->getResponse();
        const auto blocks = response && response->getBlocks() ? response->getBlocks()->getLocatedBlocks() : nullptr;
        for (const auto& block : blocks ? *blocks : WfsLocatedBlocksInfo::LocatedBlockList{}) {
            // The object's key is the block's backend location joined with its block id in
            // decimal.
            const auto key = WfsUtil::concatPath(block->getBackendLocation(),
                                                 std::make_shared<std::string>(std::to_string(block->getBlockId())));
            WfsKvyFileStatus found;
            auto request = std::make_shared<WfsBeGetStatusRequest>();
            request->path = backendService->getKvyFullPath(key ? *key : std::string(), false);
            // The request points at a local record, which is read only after getStatus has
            // reported success.
            request->fileStatus = &found;
            request->lsExtended = false;
            request->options = options;
            auto status = kvyBackend->getStatus(request);
            if (!status->ok()) {
                // A missing object is a finding; any other failure leaves the block unknown.
                if (request->notFound) {
                    check.corrupt = true;
                } else {
                    check.failure = status;
                }
                return check;
            }
            // An object that exists can still be a finding: for a block of 1000 bytes, an object
            // of 999 bytes marks the entry corrupt, as does a type other than 1.
            if (found.type != 1 || found.length != block->getNumBytes()) {
                check.corrupt = true;
                return check;
            }
        }
        offset += range;
    }
    return check;
}
