#pragma once

#include <tbb/task_group.h>

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcDeleteFailures;
class WdcStoreHandleCtx;

// Deletes everything stored under a directory prefix ("a/b/", ending with "/"), the marker
// "a/b/" itself included; with versions every version and delete marker of those keys.
// The prefix is listed page by page without a delimiter; each page's keys go to the batch
// deletion as they come. With versions the whole listing comes first, so no version the
// listing's position rests on is gone before the next page is asked for. A prefix without
// the trailing "/" is refused with -1 "directory path should endswith /" and nothing is
// sent; the caller refuses the bucket root before. A listing that fails (a truncated page
// that does not move the listing on included) stops the listing with its status; the
// deletions already started run to their end.
class WdcDeleteDirInnerCall : public WdcObjectHttpBaseCall {
public:
    static constexpr int32_t kPageKeys = 1000;

    explicit WdcDeleteDirInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);

    void setBucket(StringPtr v) { bucket = std::move(v); }
    void setPath(StringPtr v) { path = std::move(v); }
    void setDeleteWithVersions(bool v) { deleteWithVersions = v; }
    void setQuiet(bool v) { quiet = v; }
    void setListType(int32_t v) { listType = v; }

    // The outcome is the context's status: OK, or the listing's failure, or the folded
    // failure of the deletions.
    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    // Lists on this thread and spawns the deletions into `group` without waiting for them;
    // the listing's failure is left on ctx, the deletions' failures go to `failures`.
    void spawnInto(std::shared_ptr<WdcStoreHandleCtx>& ctx, tbb::task_group& group,
                   const std::shared_ptr<WdcDeleteFailures>& failures);

private:
    StringPtr bucket = std::make_shared<std::string>();
    StringPtr path = std::make_shared<std::string>();
    bool deleteWithVersions = false;
    bool quiet = true;
    int32_t listType = 1;
};
