#pragma once

#include <cstdint>

// Counters of a directory tree as the namespace service reports them; the sizes per storage
// class are standard, infrequent access, archive, cold archive and deep cold archive.
class WfsDirectoryStats {
public:
    virtual ~WfsDirectoryStats() = default;
    int64_t timestamp = 0;
    int64_t directoryCount = 0;
    int64_t fileCount = 0;
    int64_t size = 0;
    int64_t stdSize = 0;
    int64_t iaSize = 0;
    int64_t arSize = 0;
    int64_t coldArSize = 0;
    int64_t deepColdArSize = 0;
};
