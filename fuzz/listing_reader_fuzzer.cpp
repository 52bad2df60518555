// Feeds arbitrary bytes to the listing record as a ListObjects and as an object-versions
// body. Nothing may crash or read outside the body (which lives in its own allocation, so
// ASan sees any read past it); a failed parse leaves no entries and status 3005, and no
// entry keeps a view into the body, which is overwritten before the entries are read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "wirax-cloud/core/object/response/WdcListObjectsInnerResponse.h"
#include "wirax-store/core/WdoObjectSummary.h"

namespace {

void fuzzCheckListing(WdcListObjectsInnerResponse& listing, bool ok) {
    if (!ok && (listing.getSize() != 0 || listing.getStatus()->code != 3005)) abort();
    size_t total = 0;
    for (const auto& entry : *listing.getObjectList()) {
        if (!entry) abort();
        for (const auto& text : {entry->getKey(), entry->getEtag(), entry->getOwnerId(), entry->getOwnerDisplayName(),
                                 entry->getRestoreExpires(), entry->getVersionId(), entry->getType()}) {
            if (text) total += text->size();
            if (text && text->find('\0') != std::string::npos) abort();  // NUL never reaches a key
        }
        const int64_t modified = entry->getLastModified();
        if (modified != WdoObjectSummary::UNKNOWN_TIME && modified % 1000 != 0) abort();
    }
    for (const auto& prefix : *listing.getCommonPrefix()) total += prefix->size();
    if (listing.isTruncated()) listing.resolveNextMarker();
    if (total == static_cast<size_t>(-1)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (bool versions : {false, true}) {
        auto body = std::make_unique<std::string>(reinterpret_cast<const char*>(data), size);
        WdcListObjectsInnerResponse listing;
        const bool ok = versions ? listing.parseVersionsXml(*body) : listing.parseXml(*body);
        body->assign(body->size(), '\x7f');
        body.reset();
        fuzzCheckListing(listing, ok);
    }
    return 0;
}
