#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wirax-store/core/WdoGetListingCorruptFileBlocksCall.h"

class WdoStatus;
class WdoStoreHandleCtx;
class WfsCloudBackendService;
class WfsFileStatus;
class WfsHttpOptions;
class WfsKvyBackend;
class WfsStoreHandleCtx;

// Lists one page of a directory (getListingCorruptFileBlocks) and checks each entry's data
// in the object store: every block the namespace service lists for a file must exist as an
// object of exactly the block's length under its backend location. The entries are checked
// in parallel, on threads started for the page and joined before the result is made, each
// on its own request handle. A failed check request never marks an entry corrupt: the entry
// is "check failed" with that request's status.
class WfsGetListingCorruptFileBlocksCall : public WdoGetListingCorruptFileBlocksCall {
public:
    using WdoGetListingCorruptFileBlocksCall::WdoGetListingCorruptFileBlocksCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;

    // The outcome of one entry's check.
    struct Check {
        bool corrupt = false;
        std::shared_ptr<WdoStatus> failure;  // a request of the check failed
    };

private:
    struct InnerListResult {
        std::shared_ptr<std::string> nextMarker;
        bool isTruncated = false;
        std::shared_ptr<std::vector<std::shared_ptr<WfsFileStatus>>> entries;
    };

    Check isFileBlocksOk(std::shared_ptr<WfsStoreHandleCtx>& handle, const std::shared_ptr<WfsFileStatus>& entry);

    std::shared_ptr<WfsHttpOptions> httpOptions;
    std::shared_ptr<WfsCloudBackendService> backendService;
    std::shared_ptr<WfsKvyBackend> kvyBackend;
    int64_t locationRangeBytes = 0;
};
