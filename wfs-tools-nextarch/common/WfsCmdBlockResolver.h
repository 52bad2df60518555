#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyFileStatus.h"

class WdoOperationOptions;
class WfsCmdObjectBackend;
class WfsLocatedBlocksInfo;
class WfsStoreSystem;

// Maps the blocks of one file to the objects that hold them: the normal and the delta blocks
// of the file's block list as object URLs, and apply(), which runs a function on the status
// of every object at one such location. Built per file by one command and used on its
// thread: constructor, init, then the getters and apply in any order.
class WfsCmdBlockResolver {
public:
    using Locations = std::shared_ptr<std::vector<std::shared_ptr<std::string>>>;
    using StatusFunction = std::function<std::shared_ptr<WfsStatus>(const std::shared_ptr<WfsKvyFileStatus>&)>;

    WfsCmdBlockResolver(std::shared_ptr<WfsStoreSystem> storeSystem, std::shared_ptr<std::string> path, int64_t offset,
                        int64_t length);

    // The object store that holds the block data; without one, init takes the store's own
    // block store.
    void setObjectBackend(std::shared_ptr<WfsCmdObjectBackend> objectBackend) { backend = std::move(objectBackend); }

    // Fetches the file's block list; 30004 "Path is empty" for an empty path, 30003 when no
    // object store is set and the store has no block store, otherwise the block-locations
    // request's status.
    std::shared_ptr<WfsStatus> init();
    std::shared_ptr<WfsStatus> getBlockLocations(const std::shared_ptr<std::string>& path, int64_t offset,
                                                 int64_t length, std::shared_ptr<WfsLocatedBlocksInfo>& blocks);
    // Never null; empty before a successful init.
    Locations getNormalBlockLocations();
    Locations getDeltaBlockLocations();
    // fn on the status of the object at location, or on every object listed under it (every
    // page); the first failing fn result is returned as it is, a store failure as 30005.
    std::shared_ptr<WfsStatus> apply(const std::shared_ptr<std::string>& location, const StatusFunction& fn);

    static std::shared_ptr<std::string> CanonicalizePath(const char* text);
    static std::shared_ptr<std::string> CanonicalizePath(const std::shared_ptr<std::string>& text);

private:
    std::shared_ptr<WfsLocatedBlocksInfo> locatedBlocks;
    std::shared_ptr<WfsCmdObjectBackend> backend;
    std::shared_ptr<WdoOperationOptions> operationOptions;
    std::shared_ptr<WfsStoreSystem> storeSystem;
    std::shared_ptr<std::string> path;
    int64_t offset;
    int64_t length;
};
