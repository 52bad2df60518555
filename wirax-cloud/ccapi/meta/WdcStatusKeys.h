#pragma once

#include <memory>
#include <string>

#include "coroutine/fluxcoro/Lazy.h"
#include "wirax-cloud/ccapi/meta/WdcMetaCallFrame.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"
#include "wirax-store/core/WdoOperationOptions.h"

class WdcGetFileStatusInnerCall;
class WdcGetFileStatusInnerResponse;
class WdoFileMetaInfo;

// The settings of the one path status lookup that many meta calls make first (the calls
// which change a path, and those reading an object's stored extras). An absent key keeps
// the default; a boolean that does not parse is refused with 1008.
struct WdcStatusKeys {
    bool versions = false;
    bool extended = true;
    bool skipListCheck = false;
};

// Applies the record's option map (list type included) and reads the status keys. False
// when the handle is not OK afterwards (a number or flag refused).
template <class R>
bool wdcReadStatusKeys(WdcMetaCallFrame& frame, R& record, WdcStatusKeys& keys) {
    if (!frame.readOptions(record)) return false;
    const auto read = [&](std::string_view key, bool& out) {
        if (record.contains(std::string(key))) {
            WdoOperationOptions::readIntoField(record, frame.handle(), std::string(key), out);
        }
    };
    read(WdoMetaKeys::kListVersions, keys.versions);
    read(WdoMetaKeys::kIsExtended, keys.extended);
    read(WdoMetaKeys::kSkipListCheck, keys.skipListCheck);
    return frame.ok();
}

// The frame's opening steps of a call that looks its path up first: the handle OK, the
// options present, the path resolved and the status keys read.
template <class Options>
bool wdcOpened(WdcMetaCallFrame& frame, const std::shared_ptr<Options>& options, WdcStatusKeys& keys) {
    return frame.ok() && options && frame.resolve(options->path) && wdcReadStatusKeys(frame, *options, keys);
}

// The status lookup of `path` in the frame's bucket with `keys` and the frame's list type,
// made but not run.
std::shared_ptr<WdcGetFileStatusInnerCall> wdcStatusLookup(const WdcMetaCallFrame& frame,
                                                           const std::shared_ptr<std::string>& path,
                                                           const WdcStatusKeys& keys);

// Runs that lookup on the frame's handle: the response, or null with the lookup's status on
// the handle and the frame's failure line for `word` written.
std::shared_ptr<WdcGetFileStatusInnerResponse> wdcLookUpStatus(WdcMetaCallFrame& frame,
                                                               const std::shared_ptr<std::string>& path,
                                                               const WdcStatusKeys& keys, const std::string& word);
// The same lookup awaited in a coroutine.
fluxcoro::coro::Lazy<std::shared_ptr<WdcGetFileStatusInnerResponse>> wdcLazyLookUpStatus(
    WdcMetaCallFrame& frame, std::shared_ptr<std::string> path, WdcStatusKeys keys, std::string word);

// The meta info of a path the lookup found, into `meta`: the status's own; else, for a
// directory other than the root, its marker's (a HEAD of "<key>/": a directory found by its
// listing, as the S3 dialect finds it, comes without); else null. False, with the HEAD's
// status on the handle and the failure line for `word`, when the marker could not be read
// for a reason other than its absence.
bool wdcMetaInfoOf(WdcMetaCallFrame& frame, const WdcGetFileStatusInnerResponse& found, const std::string& word,
                   std::shared_ptr<WdoFileMetaInfo>& meta);
