#pragma once

#include <cstdint>

// How much of a path must exist when its symbolic links are resolved.
enum WfsResolveSymlinkOpType : int32_t {
    RESOLVE_SYMLINK_FULL = 0,           // every prefix and the whole path
    RESOLVE_SYMLINK_PARENT = 1,         // the parents only; the last component stays as given
    RESOLVE_SYMLINK_CREATE = 2,         // like FULL, but the whole path may be missing
    RESOLVE_SYMLINK_CREATE_PARENT = 3,  // like FULL, but any prefix may be missing
};
