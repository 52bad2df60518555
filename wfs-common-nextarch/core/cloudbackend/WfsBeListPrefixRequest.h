#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wfs-common-nextarch/core/cloudbackend/WfsKvyFileStatus.h"

class WdoOperationOptions;

// One page of the objects directly under a key prefix (the URL's object key).
struct WfsBeListPrefixRequest {
    std::shared_ptr<std::string> path;
    std::shared_ptr<std::string> marker;  // in and out, as for a directory listing
    int32_t maxKeys = 1000;
    bool truncated = false;  // out
    std::shared_ptr<WdoOperationOptions> options;
    std::vector<std::shared_ptr<WfsKvyFileStatus>>* entries = nullptr;  // the page is appended
};
