#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

// HTTP field names are case-insensitive: a store, a proxy or a library may send "ETag" as
// "etag". Every map of header fields, sent or received, is keyed without regard to ASCII
// case, so a reader's look-up of a field finds it however the peer spelled it, and a field
// set twice in two spellings is one field. The spelling first inserted is the one kept.
struct WcomFieldNameHash {
    size_t operator()(std::string_view name) const noexcept {
        // FNV-1a over the lower-cased bytes.
        size_t hash = 14695981039346656037ull;
        for (unsigned char c : name) {
            hash ^= static_cast<size_t>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
            hash *= 1099511628211ull;
        }
        return hash;
    }
};

struct WcomFieldNameEqual {
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            unsigned char x = static_cast<unsigned char>(a[i]);
            unsigned char y = static_cast<unsigned char>(b[i]);
            if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + ('a' - 'A'));
            if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + ('a' - 'A'));
            if (x != y) return false;
        }
        return true;
    }
};

using WcomHeaderMap =
    std::unordered_map<std::string, std::shared_ptr<std::string>, WcomFieldNameHash, WcomFieldNameEqual>;
