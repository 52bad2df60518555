#pragma once

#include <memory>
#include <string>

#include "wfs-common-nextarch/core/cloudbackend/WfsKvyFileStatus.h"

class WdoOperationOptions;

// getStatus / getMeta of the object-store adapter.
struct WfsBeGetStatusRequest {
    std::shared_ptr<std::string> path;       // full object URL
    WfsKvyFileStatus* fileStatus = nullptr;  // caller-owned, filled on success
    bool lsExtended = false;                 // storage class and restore state wanted
    std::shared_ptr<WdoOperationOptions> options;
    // Out, on failure: the store answered that nothing is at the URL (rather than failing
    // to answer), so a caller can tell a missing object from a status it could not get.
    bool notFound = false;
};
