/*
 * Checks that each page marker of a listing leads somewhere new. Both forms of advance() test the
 * proposed marker against the walk's state and change position and count only after every test has
 * passed, while refuse() records the reason and yields false. Text and numeric markers keep
 * separate positions.
 */
#include "wirax-base/core/WcomPageMarkerGuard.h"

#include <functional>
#include <utility>

namespace {

// Markers are keys or paths chosen by the service: shown, but not at any length.
std::string shownMarker(std::string_view marker) {
    constexpr size_t kShown = 200;
    // A 250-byte marker is shown as its first 200 bytes, followed by "..." and "(250 bytes)".
    if (marker.size() <= kShown) return "\"" + std::string(marker) + "\"";
    return "\"" + std::string(marker.substr(0, kShown)) + "...\" (" + std::to_string(marker.size()) + " bytes)";
}

}  // namespace

WcomPageMarkerGuard::WcomPageMarkerGuard(Kind kind, std::string_view first) : kind(kind), currentMarker(first) {
    // The starting marker counts as used, so a walk going from "a" to "b" and back to "a" is
    // refused.
    if (kind == Kind::kOpaque) used.insert(std::hash<std::string_view>{}(first));
}

bool WcomPageMarkerGuard::refuse(std::string reason) {
    why = std::move(reason);
    return false;
}

bool WcomPageMarkerGuard::advance(std::string_view next) {
    if (next.empty()) return refuse("without a next marker");
    if (next == currentMarker)
        return refuse("whose next marker " + shownMarker(next) + " is the marker it started after");
    if (kind == Kind::kOrderedKey) {
        if (next < std::string_view(currentMarker))
            return refuse("whose next marker " + shownMarker(next) + " does not move past " +
                          shownMarker(currentMarker));
    } else if (!used.insert(std::hash<std::string_view>{}(next)).second) {
        // The insert above both tests and records the marker.
        return refuse("whose next marker " + shownMarker(next) + " was used before");
    }
    currentMarker = next;
    ++accepted;
    return true;
}

bool WcomPageMarkerGuard::advance(int64_t next) {
    // The position starts at 0, so the first number must be at least 1; repeating 1000 is refused.
    if (next <= currentNumber)
        return refuse("whose next marker " + std::to_string(next) + " does not move past " +
                      std::to_string(currentNumber));
    currentNumber = next;
    ++accepted;
    return true;
}
