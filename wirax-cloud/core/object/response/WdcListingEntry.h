#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "wirax-cloud/core/object/response/Owner_t.h"

// One "Contents", "Version" or "DeleteMarker" element of a listing while it is read: the
// ten members that fill a WdoObjectSummary, named like their elements. The texts that need
// converting (RestoreInfo, LastModified, the owner) are views into the body; the listing
// turns the entry into a summary as soon as its end tag is read, so no view outlives the
// parse.
struct WdcListingEntry {
    std::shared_ptr<std::string> Key;
    std::shared_ptr<std::string> ETag;
    std::shared_ptr<std::string> StorageClass;
    std::shared_ptr<std::string> VersionId;
    std::string_view RestoreInfo;
    long Size = 0;
    std::string_view LastModified;
    bool IsLatest = true;
    std::shared_ptr<std::string> Type;
    std::optional<Owner_t> Owner;
};
