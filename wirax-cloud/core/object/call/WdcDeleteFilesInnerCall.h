#pragma once

#include <memory>
#include <string>
#include <vector>

class WdcObjectHttpOptions;
class WdcStoreHandleCtx;
class WdoObjectSummary;

// Deletes many objects of one bucket: multi-object deletes of at most kChunk keys, the
// chunks of a longer list side by side, and every key a chunk left in place (or every key
// of a chunk whose request failed) retried alone. When keys stay in place the context
// fails with an object status naming how many and the first of them, with the store's
// error code of the last failed key, and a line beginning "Failed to delete files " is
// logged. One execution; the calling thread waits for every chunk.
class WdcDeleteFilesInnerCall {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using SummaryList = std::vector<std::shared_ptr<WdoObjectSummary>>;

    static constexpr size_t kChunk = 1000;
    // Chunks in flight at once.
    static constexpr size_t kParallelChunks = 8;

    explicit WdcDeleteFilesInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);

    void setBucket(StringPtr bucket) { bucket_ = std::move(bucket); }
    void setObjects(std::shared_ptr<SummaryList> objects) { objects_ = std::move(objects); }
    void setDeleteVersions(bool deleteVersions) { deleteVersions_ = deleteVersions; }
    void setQuiet(bool quiet) { quiet_ = quiet; }
    void setEncodingType(StringPtr encodingType) { encodingType_ = std::move(encodingType); }

    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);

    // The multi-object delete requests sent by the last execute.
    size_t getRequestCount() const { return requests_; }

private:
    struct Outcome;
    Outcome deleteChunk(const std::shared_ptr<SummaryList>& chunk) const;

    std::shared_ptr<WdcObjectHttpOptions> options_;
    StringPtr bucket_;
    std::shared_ptr<SummaryList> objects_;
    bool deleteVersions_ = false;
    bool quiet_ = false;
    StringPtr encodingType_;
    size_t requests_ = 0;
};
