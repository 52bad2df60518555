#pragma once

#include <deque>
#include <memory>
#include <string>

#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wirax-base/core/WcomPageMarkerGuard.h"

struct WdoFileStatus;
class WdoListDirResult;
class WdoMetaOperation;
class WfsStoreSystem;

// Visits every entry below a root path of a file-system store, one per next(), depth first,
// holding at most one listing page: a page is asked for only when every entry of the one
// before has been handed out, always of the most recently met unfinished directory. A
// failed page gives up its directory and is returned once; the walk can go on after it. So
// does a truncated page whose next marker is empty or one its directory used already
// (30002): its entries are still handed out, the directory is not asked again.
class WfsCmdTreeWalker {
public:
    class DirStack {
    public:
        struct DirElement {
            std::shared_ptr<std::string> path;
            std::shared_ptr<std::string> marker;  // null before the first page
            WcomPageMarkerGuard guard;            // the markers this directory's pages named
        };
        std::deque<DirElement> dirs;                         // a stack: the back is listed next
        std::deque<std::shared_ptr<WdoFileStatus>> entries;  // a queue: listed, not handed out
    };

    // Entries a page asks for.
    static constexpr int kPageSize = 100;

    WfsCmdTreeWalker(std::shared_ptr<WfsStoreSystem> storeSystem, std::shared_ptr<std::string> rootPath);

    // Queues the root's status; a failure leaves the walk empty.
    std::shared_ptr<WfsStatus> init();
    // True while anything is queued or unfinished; it does not promise one more entry.
    bool hasNext() const;
    // The next entry (assigned only on success), 30038 "Reached end of the directory tree" at
    // the end, or the failure of the page request that was due.
    std::shared_ptr<WfsStatus> next(std::shared_ptr<WdoFileStatus>& status);

    // One request each; the call's record is assigned whatever the outcome.
    std::shared_ptr<WfsStatus> getFileStatus(const std::shared_ptr<std::string>& path,
                                             std::shared_ptr<WdoFileStatus>& status);
    std::shared_ptr<WfsStatus> listIterative(const std::shared_ptr<std::string>& path,
                                             const std::shared_ptr<std::string>& marker, int limit,
                                             std::shared_ptr<WdoListDirResult>& result);
    std::shared_ptr<WfsStatus> fetchMore();

private:
    std::shared_ptr<WfsStoreSystem> storeSystem;
    std::shared_ptr<std::string> rootPath;
    std::shared_ptr<DirStack> dirStack;
    std::shared_ptr<WdoMetaOperation> metaOperation;
};
