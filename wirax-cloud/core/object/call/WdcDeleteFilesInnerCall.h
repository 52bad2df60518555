#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "wirax-cloud/core/WdcTaskGroup.h"

class WdcObjectHttpOptions;
class WdcStoreHandleCtx;
class WdoObjectSummary;
class WdoStatus;

// The failures of one deletion that runs as many tasks: each names what failed (a key or a
// path) and the failed status. Tasks add under the mutex; the caller folds them after its
// task group has finished.
class WdcDeleteFailures {
public:
    void add(std::string name, std::shared_ptr<WdoStatus> status);
    bool empty() const;
    size_t size() const;
    // One failure: its own status. Several: the status of the first by name (its codes kept)
    // with a message that counts them and joins the messages of the first few, by name.
    std::shared_ptr<WdoStatus> folded() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::shared_ptr<WdoStatus>>> failures_;
};

// Deletes many objects of one bucket: multi-object deletes of at most kChunk keys, each
// chunk a task, and every key a chunk's answer names as kept (an Error entry, or in verbose
// mode a key missing from the Deleted entries) retried once alone as a task of its own. A
// chunk whose request fails without such an answer (a refusal, an answer that cannot be
// read) is a failure of its own and none of its keys is retried. The caller's list is read,
// never reordered. Every task is spawned into one task group and no task waits for another:
// execute waits for the group, or a caller that runs its own group hands it to spawnInto.
// On failure the context takes the folded failure (a retry's failure names its key).
class WdcDeleteFilesInnerCall {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using SummaryList = std::vector<std::shared_ptr<WdoObjectSummary>>;

    static constexpr size_t kChunk = 1000;

    explicit WdcDeleteFilesInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);

    void setBucket(StringPtr bucket) { bucket_ = std::move(bucket); }
    void setObjects(std::shared_ptr<SummaryList> objects) { objects_ = std::move(objects); }
    void setDeleteVersions(bool deleteVersions) { deleteVersions_ = deleteVersions; }
    void setQuiet(bool quiet) { quiet_ = quiet; }
    void setEncodingType(StringPtr encodingType) {
        if (encodingType && !encodingType->empty()) encodingType_ = std::move(encodingType);
    }

    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    // Spawns the chunks into `group` and returns at once; failures go to `failures`. The
    // tasks hold what they need themselves, so this call object may go before they finish.
    void spawnInto(WdcTaskGroup& group, const std::shared_ptr<WdcDeleteFailures>& failures) const;

private:
    std::shared_ptr<WdcObjectHttpOptions> options_;
    StringPtr bucket_;
    std::shared_ptr<SummaryList> objects_;
    bool deleteVersions_ = false;
    bool quiet_ = true;
    StringPtr encodingType_;
};
