#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcDialectUtils.h"

// The Kvy dialect's static helpers: the shared set of WdcDialectUtils with the Kvy rules
// (39 sub-resources, parameters in map order, version-4 names keeping "/"), plus the Base64
// decoder of the file meta info, the symlink-target encoding, the regions of Kvy endpoints
// and the names of restore states. Stateless; any thread.
class WdcKvyUtils : public WdcDialectUtils<WDC_OBJECT_TYPE_KVY> {
public:
    // Decodes `length` characters into `output` of `outputSize` bytes (0: no limit) and
    // writes a zero byte after the data: the number of bytes, or -1 (absent text), -2
    // (not Base64), -3 (no room). The output is cleared first.
    static int base64Decode(unsigned char* output, const char* text, int length, int outputSize);
    static StringPtr encodeSymlinkTarget(const StringPtr& text);

    // Regions: the public and data-lake endpoint forms (a trailing "-internal" or "-zmf"
    // cut off), then the internal-network forms; empty when no form matches.
    static StringPtr getKvyRegionFromOxsEndpoint(const StringPtr& endpoint);
    static StringPtr getKvyRegionFromIncEndpoint(const StringPtr& endpoint);
    static StringPtr getRegionFromEndpoint(const StringPtr& endpoint);

    // "WDO_RESTORE_STATUS_RESTORING" (1), "WDO_RESTORE_STATUS_COMPLETED" (2), otherwise
    // "WDO_RESTORE_STATUS_UNKNOWN".
    static StringPtr getRestoreStatusString(int status);
};
