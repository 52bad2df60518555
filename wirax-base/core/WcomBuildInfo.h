#pragma once

#include <string_view>

// The two values fixed when the tool is built: the product version (three dotted
// numbers) and the source revision (40 lower-case hex digits). Thread-safe; no state.
class WcomBuildInfo {
public:
    static std::string_view version();
    static std::string_view commitId();
};
