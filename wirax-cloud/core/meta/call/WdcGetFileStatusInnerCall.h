#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "coroutine/fluxcoro/Lazy.h"
#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcGetFileStatusInnerRequest;
class WdcGetFileStatusInnerResponse;
class WdcStoreHandleCtx;

// What lies at a path of one bucket, decided from object keys, in either dialect:
// - the root ("/", empty or no path) is a directory without a request;
// - a key without trailing "/" is first probed as an object (GetObjectMeta in the Kvy
//   dialect, HeadObject with the extended flag or in S3): found, it is a file (1 request);
// - then the directory marker "<key>/" (Kvy: GetObjectMeta, or HeadObject when extended),
//   or in S3 the folder object "<key>_$folder$": found, a directory (2 requests);
// - then, unless skipListCheck, a flat listing of "<key>/" whose first page asks for one
//   key (later pages 100, only after an empty truncated page): any entry makes an implicit
//   directory;
// - otherwise 3001 "File not found: <key> in bucket <bucket>".
// A probe that fails with anything but "no such key" (3001) or HTTP 400 ends the call with
// that status: a denied or failed probe is never taken for a missing path. An S3 folder
// probe's failure lets the listing decide, and stays the outcome when nothing is listed.
// A listing answered with 404, or with 400 "ObjectDoesNotMatchPrefixLink", means not found.
// One caller, one execution at a time.
class WdcGetFileStatusInnerCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcGetFileStatusInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcGetFileStatusInnerCall() override;

    void setBucket(StringPtr bucket);
    void setPath(StringPtr path);
    void setVersions(bool versions);
    void setLsExtended(bool lsExtended);
    void setSkipListCheck(bool skipListCheck);
    void setListType(int32_t listType);

    // The outcome is the context's status: OK (found), 3001 (not found) or the failure.
    // The probes are awaited in a coroutine; execute waits for them on the calling thread.
    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    fluxcoro::coro::Lazy<void> lazyExecute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    const std::shared_ptr<WdcGetFileStatusInnerResponse>& getResponse() const { return response; }

private:
    enum class Probe { Found, Absent, Failed };
    // One listing page as the listing probe reads it, whatever request listed it.
    struct ProbePage {
        int64_t entries = 0;
        bool truncated = false;
        bool wayOn = false;
        StringPtr requestId;
    };

    fluxcoro::coro::Lazy<Probe> probeObject(std::shared_ptr<WdcStoreHandleCtx>& ctx, const StringPtr& key,
                                            bool asMarker);
    fluxcoro::coro::Lazy<Probe> probeS3Folder(std::shared_ptr<WdcStoreHandleCtx>& ctx, const StringPtr& key);
    fluxcoro::coro::Lazy<Probe> probeListing(std::shared_ptr<WdcStoreHandleCtx>& ctx, const StringPtr& key,
                                             const StringPtr& dirKey);

    std::shared_ptr<WdcGetFileStatusInnerRequest> request;
    std::shared_ptr<WdcGetFileStatusInnerResponse> response;
};
