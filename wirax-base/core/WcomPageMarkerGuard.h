#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

// Keeps a paged walk from going round in circles. A walk that is about to ask for the page
// after a truncated one hands the marker that page named to advance(); a refusal ends the
// walk with the walk's own error (its text from refusal()), never with a retry or a restart.
// Every kind refuses an empty marker, and one equal to the marker the page started after.
//   kOrderedKey  the service answers in ascending byte order and a page starts after its
//                marker (object listings by key marker), so a sound next marker is greater
//                than the current one; nothing else is remembered.
//   kOpaque      markers carry no order the client may rely on (namespace markers,
//                continuation tokens): a sound next marker is one the walk has not used yet.
//                The markers used are kept as 64-bit hashes, eight bytes a page, so a chance
//                collision may end a very long walk early, never let one loop.
// Numeric markers (part numbers, which start after 0) go through advance(int64_t) and must
// rise, whatever the kind.
// One guard per walk (per directory of a tree walk), used from one thread at a time.
class WcomPageMarkerGuard {
public:
    enum class Kind { kOrderedKey, kOpaque };

    // `first` is the marker the walk's first page starts after (empty: from the start).
    explicit WcomPageMarkerGuard(Kind kind, std::string_view first = {});

    // True when the page after `next` may be asked for; `next` becomes the current marker.
    // False leaves the current marker as it was and sets refusal().
    bool advance(std::string_view next);
    bool advance(int64_t next);

    const std::string& current() const { return currentMarker; }
    // Why the last advance() refused, worded to follow "truncated page" in the walk's own
    // error ("without a next marker", "whose next marker \"a\" was used before"); empty before.
    const std::string& refusal() const { return why; }
    // Markers accepted so far.
    size_t advances() const { return accepted; }

private:
    bool refuse(std::string reason);

    Kind kind;
    std::string currentMarker;
    int64_t currentNumber = 0;
    std::unordered_set<size_t> used;
    std::string why;
    size_t accepted = 0;
};
