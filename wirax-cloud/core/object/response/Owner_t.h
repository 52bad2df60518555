#pragma once

#include <string_view>

// The "Owner" element of a listing entry as the reader meets it: views into the body, read
// only while the body lives; the listing copies them into the entry's summary at once.
struct Owner_t {
    std::string_view ID;
    std::string_view DisplayName;
};
