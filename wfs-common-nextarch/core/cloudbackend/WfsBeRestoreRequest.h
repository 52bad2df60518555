#pragma once

#include <cstdint>
#include <memory>
#include <string>

class WdoOperationOptions;

// restoreObject of the object-store adapter: a readable copy of an archived object for
// `days` days. The days reach the store as they are; the store picks its own tier.
struct WfsBeRestoreRequest {
    std::shared_ptr<std::string> path;  // full object URL
    int32_t days = 1;
    std::shared_ptr<WdoOperationOptions> options;
};
