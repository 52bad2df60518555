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

// Whether an answer's field tells which object, which bytes or which version the answer is
// about (its tag, digests, length, range, version, type). Such a field given twice with
// different values says two things of one object: neither can be believed, and the answer
// is read as if it carried none. Any spelling of the name.
inline bool wcomFieldIdentifiesObject(std::string_view name) noexcept {
    static constexpr std::string_view kNames[] = {
        "ETag",
        "Content-Length",
        "Content-Range",
        "Content-MD5",
        "Last-Modified",
        "x-kvy-hash-crc64ecma",
        "x-kvy-meta-hash-crc32ecma",
        "x-amz-meta-hash-crc32ecma",
        "x-kvy-version-id",
        "x-amz-version-id",
        "x-kvy-next-append-position",
        "x-kvy-object-type",
        "x-kvy-symlink-target",
        "x-qbx-contentmd5",
    };
    for (const std::string_view known : kNames) {
        if (WcomFieldNameEqual{}(known, name)) return true;
    }
    return false;
}
