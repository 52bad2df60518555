#pragma once

#include <string_view>

// One "CommonPrefixes" element of a listing as the reader meets it: a view into the body,
// copied by the listing at once.
struct CommonPrefixes_t {
    std::string_view Prefix;
};
