#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

class AtomicRenameGuardLockImpl;
class WdoOperationOptions;

// rename of the object-store adapter: source and destination as full URLs; the flags go to
// the store's rename unchanged.
struct WfsBeRenameRequest {
    WfsBeRenameRequest() = default;
    WfsBeRenameRequest(std::shared_ptr<std::string> from, std::shared_ptr<std::string> to)
        : path(std::move(from)), dstPath(std::move(to)) {}

    std::shared_ptr<std::string> path;
    std::shared_ptr<std::string> dstPath;
    bool atomic = false;  // the store's own atomic rename; only without lockImpl
    bool appendName = false;
    bool ignoreHidden = false;
    int32_t batchSize = 0;
    bool prefixMove = false;
    // When present the rename runs holding the lock "KVY_RENAME" keyed by the destination.
    std::shared_ptr<AtomicRenameGuardLockImpl> lockImpl;
    bool deleteSrcParentMarker = false;  // after the rename, delete the source parent's "dir/" marker
    std::shared_ptr<WdoOperationOptions> options;
};
