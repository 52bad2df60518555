#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcStoreHandleCtx;

// What to sum: a path of a bucket in key form ("a/b", "a/b/" or empty for the root), the
// listing page size, whether to descend into sub-directories (the parallel summary only;
// the sequential one always descends) and to count every version.
class WdcContentSummaryRequest {
public:
    using StringPtr = std::shared_ptr<std::string>;
    virtual ~WdcContentSummaryRequest() = default;

    const StringPtr& getBucket() const { return bucket; }
    void setBucket(StringPtr v) { bucket = std::move(v); }
    const StringPtr& getPath() const { return path; }
    void setPath(StringPtr v) { path = std::move(v); }
    int32_t getBatchSize() const { return batchSize; }
    void setBatchSize(int32_t v) { batchSize = v; }
    bool isRecursive() const { return recursive; }
    void setRecursive(bool v) { recursive = v; }
    bool isVersions() const { return versions; }
    void setVersions(bool v) { versions = v; }
    int32_t getListType() const { return listType; }
    void setListType(int32_t v) { listType = v; }

private:
    StringPtr bucket = std::make_shared<std::string>();
    StringPtr path = std::make_shared<std::string>();
    int32_t batchSize = 1000;
    bool recursive = true;
    bool versions = false;
    int32_t listType = 1;
};

// The sums: bytes and number of files, and directories with the path itself. Tasks add
// into them side by side.
class WdcContentSummaryResponse {
public:
    using StringPtr = std::shared_ptr<std::string>;
    virtual ~WdcContentSummaryResponse() = default;

    const StringPtr& getPathName() const { return pathName; }
    void setPathName(StringPtr v) { pathName = std::move(v); }
    int64_t getFileSize() const { return fileSize.load(); }
    int64_t getFileCount() const { return fileCount.load(); }
    int64_t getDirectoryCount() const { return directoryCount.load(); }
    void addFileSize(int64_t d) { fileSize.fetch_add(d); }
    void addFileCount(int64_t d) { fileCount.fetch_add(d); }
    void addDirectoryCount(int64_t d) { directoryCount.fetch_add(d); }
    // Listing requests sent by the call.
    int64_t getListRequests() const { return listRequests.load(); }
    void addListRequest() { listRequests.fetch_add(1); }

private:
    StringPtr pathName = std::make_shared<std::string>();
    std::atomic<int64_t> fileSize{0};
    std::atomic<int64_t> fileCount{0};
    std::atomic<int64_t> directoryCount{0};
    std::atomic<int64_t> listRequests{0};
};

// Shared by both summaries: the setters, the status probe of the path and the end.
class WdcContentSummaryCallBase : public WdcObjectHttpBaseCall {
public:
    explicit WdcContentSummaryCallBase(std::shared_ptr<WdcObjectHttpOptions> options);

    void setBucket(StringPtr v) { request->setBucket(std::move(v)); }
    void setPath(StringPtr v) { request->setPath(std::move(v)); }
    void setBatchSize(int32_t v) { request->setBatchSize(v); }
    void setRecursive(bool v) { request->setRecursive(v); }
    void setVersions(bool v) { request->setVersions(v); }
    void setListType(int32_t v) { request->setListType(v); }

    const std::shared_ptr<WdcContentSummaryResponse>& getResponse() const { return response; }

protected:
    // What lies at the path, in a sum: a file is counted here; a directory is counted and
    // its prefix ("a/b/", empty for the root) returned for listing. Null when there is
    // nothing to list or the probe failed (ctx says which).
    std::shared_ptr<std::string> start(std::shared_ptr<WdcStoreHandleCtx>& ctx, const char* name);

    std::shared_ptr<WdcContentSummaryRequest> request;
    std::shared_ptr<WdcContentSummaryResponse> response;
};

// Sums a path one directory level per task: each task lists its level whole and starts a
// task for every sub-directory, all in one task group the call waits for. A level that
// cannot be listed is left out of the sums; a failure other than "not found" (a directory
// that vanished while being summed) becomes the call's status afterwards, with " on " and
// the directory appended to its message. The sums counted stay in the response.
class WdcGetContentSummaryInnerCall : public WdcContentSummaryCallBase {
public:
    using WdcContentSummaryCallBase::WdcContentSummaryCallBase;
    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
};

// Sums a path with tasks over key ranges of one directory level: a task lists one page of
// its range; when the range goes on past that page, the rest is cut in two at a key half-way
// to the range's end, counted in the characters the page's names use, and each half goes to a
// task of its own, so a large directory is listed by many tasks at once. Once twice as many
// ranges as threads are being listed, a range goes on page by page rather than being cut.
// The first half keeps the keys up to and including the split key, the second those after
// it, and every task drops what its listing gives back at or before its marker (a
// sub-directory rolled up from keys after the marker), so each key and each sub-directory is
// counted once. Sub-directories are summed by trees of their own when recursive. A versions
// listing moves on page by page (a range cut by key alone would lose versions). With
// ListObjectsV2 a range goes on by the page's continuation token, and its rest is cut after
// the last key the page listed; a cut range starts after its split key. One task
// group per call, no task waits for another. Failures as in the sequential summary.
class WdcGetContentSummaryParallelCall : public WdcContentSummaryCallBase {
public:
    using WdcContentSummaryCallBase::WdcContentSummaryCallBase;
    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);

    // A key half-way between two keys (byte-wise means with a carry between neighbours),
    // never below `lower`; `lower` itself when no key lies between them, upper is not above,
    // or the mean is no UTF-8 text (a split is sent as a marker, and a marker is a key).
    static std::shared_ptr<std::string> alphabeticStringAvg(const std::shared_ptr<std::string>& lower,
                                                            const std::shared_ptr<std::string>& upper);

    // A key half-way between two keys counted only in the characters `low` to `high` (code
    // points), the characters the keys of a directory are seen to use; null when no such key
    // lies strictly between them or either key is no UTF-8 text. Names made of a few
    // characters (digits, hex) leave most of the range empty, and a mean over all of it cuts
    // off a part that holds no key but still costs a listing. The split is UTF-8 text.
    static std::shared_ptr<std::string> splitWithin(const std::string& lower, const std::string& upper, char32_t low,
                                                    char32_t high);
};
