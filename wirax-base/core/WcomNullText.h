#pragma once

#include <memory>
#include <string>

// How an absent text reads in log lines, messages and cache keys: "<null>", so that an
// absent value is told apart from an empty one.
inline constexpr const char* kWcomNullText = "<null>";

// The text, or "<null>" when there is none.
inline std::string wcomOrNull(const std::shared_ptr<std::string>& text) {
    return text ? *text : std::string(kWcomNullText);
}

inline const char* wcomOrNull(const char* text) { return text ? text : kWcomNullText; }
