#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "wirax-base/core/WcomPageMarkerGuard.h"
#include "wirax-cloud/core/meta/call/WdcListDirInnerCall.h"

class WdcObjectHttpOptions;
class WdcStoreHandleCtx;

// One failure of a directory task: the key it concerned (empty when a whole request failed
// and no single key can be named), the store's code and its message, and what the failed
// request left behind as far as its answer tells.
struct WdcDirFailure {
    // Unknown: the request may have taken effect (no answer came, a server error, or another
    // refusal of a resend whose earlier send may have landed). NothingDone: the store refused
    // the request with no earlier send that may have been stored (a resend after a received
    // refusal is not one). KeyTaken: the same, for a write refused because another object
    // holds the key. TakenWhenSentAgain: the store refused a write, after a send that may have
    // been stored (by the retries or by the transport), because an object holds the key, which
    // may be what that send stored.
    enum class Outcome { Unknown, NothingDone, KeyTaken, TakenWhenSentAgain };

    std::string key;
    int code = 0;
    std::string message;
    Outcome outcome = Outcome::Unknown;
};

// The failures of one directory call, shared by all its tasks. Every failure is kept, so
// the caller can report each key, not only one arbitrary failure.
class WdcDirFailures {
public:
    void add(std::string key, int code, std::string message);
    // Adds the failure of a handle context that is not OK.
    void add(std::string key, WdcStoreHandleCtx& ctx, WdcDirFailure::Outcome outcome = WdcDirFailure::Outcome::Unknown);

    bool empty() const;
    // Every failure, ordered by key and then message, so a report does not depend on the
    // order the tasks happened to finish in.
    std::vector<WdcDirFailure> sorted() const;
    // Sets ctx to the first failure of sorted(): its code and message, followed by how many
    // further failures there are when there are any. False when there was no failure.
    bool applyTo(std::shared_ptr<WdcStoreHandleCtx>& ctx) const;

private:
    mutable std::mutex mutex;
    std::vector<WdcDirFailure> failures;
};

// Walks every page of a flat listing of one prefix (every key below it, at any depth) in
// one of the three listing requests. A page that fails ends the walk with its status; a
// truncated page that names no new position ends it with an error too, never a restart
// from the first page: a walk that acts on what it lists (delete, copy, archive) must not
// act twice or run forever.
class WdcDirPageWalk {
public:
    WdcDirPageWalk(std::shared_ptr<WdcObjectHttpOptions> options, std::shared_ptr<std::string> bucket,
                   std::shared_ptr<std::string> prefix, bool versions, int32_t listType, int32_t pageSize);

    // Lists the next page. False with the failure on ctx; after a true, page() holds it.
    bool next(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    // True once the last page has been listed.
    bool done() const { return finished; }
    const WdcListDirIteratorInnerResponse& page() const { return *current; }
    size_t pages() const { return listed; }

private:
    std::shared_ptr<WdcObjectHttpOptions> options;
    std::shared_ptr<std::string> bucket;
    std::shared_ptr<std::string> prefix;
    bool versions;
    int32_t listType;
    int32_t pageSize;
    std::shared_ptr<std::string> marker = std::make_shared<std::string>();
    std::shared_ptr<std::string> versionIdMarker = std::make_shared<std::string>();
    std::shared_ptr<std::string> token = std::make_shared<std::string>();
    WcomPageMarkerGuard guard{WcomPageMarkerGuard::Kind::kOpaque};
    std::shared_ptr<WdcListDirIteratorInnerResponse> current;
    bool finished = false;
    size_t listed = 0;
};

// The key of a directory prefix that every key below it compares lower than.
std::shared_ptr<std::string> wdcDirEndKey(const std::string& dir);
