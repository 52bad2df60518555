#pragma once

#include <memory>
#include <string>

#include "wfs-common-nextarch/core/cloudbackend/WfsBackendFileInputStream.h"

class WdoOperationOptions;

// open of the object-store adapter: a stream over one object, attached to the record
// before it is set up, so it stays there even when its set-up fails.
struct WfsBeOpenRequest {
    std::shared_ptr<std::string> path;  // full object URL
    std::shared_ptr<WdoOperationOptions> options;
    std::shared_ptr<WfsBackendFileInputStream> stream;  // out
};
