#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wfs-common-nextarch/core/cloudbackend/WfsKvyFileStatus.h"

class WdoOperationOptions;

// One page of a directory listing; the caller calls again with the returned marker while
// `truncated` is set, collecting every page in one list.
struct WfsBeListRequest {
    std::shared_ptr<std::string> path;  // full URL of the directory
    bool recursive = false;
    bool detail = false;
    int32_t maxKeys = 1000;
    std::shared_ptr<std::string> marker;  // in: where the page starts; out: the next page's
    bool truncated = false;               // out
    bool iterative = false;
    std::shared_ptr<WdoOperationOptions> options;
    std::vector<std::shared_ptr<WfsKvyFileStatus>>* entries = nullptr;  // the page is appended
};
