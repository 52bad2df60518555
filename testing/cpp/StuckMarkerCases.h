#pragma once

#include <string>
#include <vector>

#include "testing/cpp/ControlBody.h"

namespace wirax::testing {

// Listings whose truncated pages name a next marker that does not move on: the same marker
// again, two markers in turn (which a comparison with the last marker alone never catches),
// or no marker at all. Every walk over a paged listing must give up with one failure after a
// few pages instead of looping; each test program runs these cases against its own walk,
// setting the emulator's marker switch (the object store's "listing_markers", the namespace
// service's "listingMarkers", both limited to 30 such pages so that a walk that never checks
// its markers ends too, without the failure).
enum class ListingService { ObjectStore, Namespace };

struct StuckMarkerCase {
    const char* name;
    // The next markers the listing names in turn, as indexes of the listed directory's two
    // entries; -1 names none.
    std::vector<int> markers;
    // Why the walk stopped, in the failure's message, by service.
    const char* objectStoreSays;
    const char* namespaceSays;
    // Listing pages a walk asks for before it stops, by service (the object store's listing
    // falls back to the last key of a page without a marker, so it asks once more then).
    int objectStorePages;
    int namespacePages;

    // The markers as names: `prefix` followed by the entry's name ("" for none).
    std::vector<std::string> markersUnder(const std::string& prefix, const std::string& first,
                                          const std::string& second) const {
        std::vector<std::string> names;
        for (int m : markers) names.push_back(m < 0 ? "" : prefix + (m == 0 ? first : second));
        return names;
    }
    const char* says(ListingService service) const {
        return service == ListingService::ObjectStore ? objectStoreSays : namespaceSays;
    }
    int pages(ListingService service) const {
        return service == ListingService::ObjectStore ? objectStorePages : namespacePages;
    }
};

inline const std::vector<StuckMarkerCase>& stuckMarkerCases() {
    static const std::vector<StuckMarkerCase> cases = {
        {"the same marker again", {0}, "is the marker it started after", "is the marker it started after", 2, 2},
        {"two markers in turn", {0, 1}, "was used before", "was used before", 3, 3},
        {"no next marker", {-1}, "names no next marker", "without a next marker", 2, 1},
    };
    return cases;
}

// The emulators' configuration that makes the listing of `prefix` (object store) or of the
// directory `path` (namespace service) name these next markers in turn.
inline ControlBody objectStoreMarkerSwitch(const std::string& bucket, const std::string& prefix,
                                           const std::vector<std::string>& markers) {
    return ControlBody().set(
        "listing_markers",
        ControlBody().set("bucket", bucket).set("prefix", prefix).set("markers", markers).set("pages", 30));
}
inline ControlBody namespaceMarkerSwitch(const std::string& path, const std::vector<std::string>& markers) {
    return ControlBody().set("listingMarkers",
                             ControlBody().set("path", path).set("markers", markers).set("pages", 30));
}

}  // namespace wirax::testing
