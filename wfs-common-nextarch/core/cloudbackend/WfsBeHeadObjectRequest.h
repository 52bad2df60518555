#pragma once

#include <memory>
#include <string>

#include "wfs-common-nextarch/core/cloudbackend/WfsKvyFileStatus.h"

class WdoOperationOptions;

// headObject of the object-store adapter: the adapter attaches a fresh record before it
// asks the store.
struct WfsBeHeadObjectRequest {
    std::shared_ptr<std::string> path;  // full object URL
    std::shared_ptr<WdoOperationOptions> options;
    std::shared_ptr<WfsKvyFileStatus> fileStatus;  // out
    bool notFound = false;                         // out, on failure: the store has no such object
};
