/*
 * Looks up a path's status for the meta calls and finds the meta info that belongs to it. One
 * builder fills the lookup, and a blocking and an awaited runner share it, so both send the same
 * settings. Callers pass the response on to the meta info step, which may need a second request
 * for a directory's marker.
 */
#include "wirax-cloud/ccapi/meta/WdcStatusKeys.h"

#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/meta/call/WdcGetFileStatusInnerCall.h"
#include "wirax-cloud/core/meta/call/WdcGetFileStatusInnerResponse.h"
#include "wirax-cloud/core/object/call/WdcHeadObjectInnerCall.h"
#include "wirax-cloud/core/object/response/WdcHeadObjectInnerResponse.h"

std::shared_ptr<WdcGetFileStatusInnerCall> wdcStatusLookup(const WdcMetaCallFrame& frame,
                                                           const std::shared_ptr<std::string>& path,
                                                           const WdcStatusKeys& keys) {
    auto lookup = frame.make<WdcGetFileStatusInnerCall>();
    lookup->setBucket(frame.bucket());
    lookup->setPath(path);
    lookup->setVersions(keys.versions);
    lookup->setLsExtended(keys.extended);
    lookup->setListType(frame.listType());
    lookup->setSkipListCheck(keys.skipListCheck);
    return lookup;
}

std::shared_ptr<WdcGetFileStatusInnerResponse> wdcLookUpStatus(WdcMetaCallFrame& frame,
                                                               const std::shared_ptr<std::string>& path,
                                                               const WdcStatusKeys& keys, const std::string& word) {
    auto lookup = wdcStatusLookup(frame, path, keys);
    if (!frame.run(*lookup, word)) {
        return nullptr;
    }
    return lookup->getResponse();
}

// Path, keys and word are taken by value so that they live in the coroutine and outlast the
// caller's temporaries. The frame is a reference and must stay alive until the coroutine has
// finished.
fluxcoro::coro::Lazy<std::shared_ptr<WdcGetFileStatusInnerResponse>> wdcLazyLookUpStatus(
    WdcMetaCallFrame& frame, std::shared_ptr<std::string> path, WdcStatusKeys keys, std::string word) {
    auto lookup = wdcStatusLookup(frame, path, keys);
    // The steps of frame.lazyRun, awaited in this frame rather than in a coroutine of their own.
    co_await lookup->lazyExecute(frame.handle());
    if (!frame.checked(word)) {
        co_return nullptr;
    }
    co_return lookup->getResponse();
}

bool wdcMetaInfoOf(WdcMetaCallFrame& frame, const WdcGetFileStatusInnerResponse& found, const std::string& word,
                   std::shared_ptr<WdoFileMetaInfo>& meta) {
    meta = found.getMetaInfo();
    // No second request is made when the status already has meta info, when the path is a file, or
    // for the root, whose empty key has no marker. In the last two cases meta may stay null
    // although the answer is true.
    if (meta || !found.getIsFolder() || frame.key()->empty()) return true;
    auto head = frame.make<WdcHeadObjectInnerCall>();
    head->setBucket(frame.bucket());
    head->setObject(WdcUtils::maybeAddTrailingSlash(frame.key()));
    // The HEAD runs on a handle of its own, so a missing marker does not turn the frame's
    // successful lookup into a failure.
    auto probe = std::make_shared<WdcStoreHandleCtx>();
    head->execute(probe);
    if (probe->isOk()) {
        meta = head->getResponse()->getMetaInfo();
        return true;
    }
    // A directory of keys without a marker of its own has no meta info.
    if (probe->getStatus()->isFileNotFound()) return true;
    // The status has to be on the frame's handle before the check, which judges that handle and
    // writes the failure line.
    frame.handle()->setStatus(probe->getStatus());
    frame.checked(word);
    return false;
}
