#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

// The value type that an option key carries in a record's map.
enum class WdoOptionType : uint8_t { kString, kBool, kInt32, kInt64 };

// One option key that the calls of an operation understand, as a row of the record's key
// table (the record's static kKeys). A key bound to a field of the record R replaces that
// field's value when a call applies the map (wdoApplyOptionKeys); an unbound key exists only
// in the map, and `absent` is the value a call uses when the map does not hold it (empty
// where the Part leaves it to the call, such as a new UUID or the store's setting).
template <class R>
struct WdoOptionKey {
    using Field =
        std::variant<std::monostate, bool R::*, int32_t R::*, int64_t R::*, std::shared_ptr<std::string> R::*>;

    std::string_view name;
    WdoOptionType type;
    Field field = std::monostate{};
    std::string_view absent = {};
};

// The row of a key table that names the key, or null.
template <class Keys>
constexpr const typename Keys::value_type* wdoFindOptionKey(const Keys& keys, std::string_view name) {
    for (const auto& key : keys) {
        if (key.name == name) {
            return &key;
        }
    }
    return nullptr;
}

// A record's table made of rows that several operations share (without fields) followed
// by the record's own rows.
template <class R, class Shared, std::size_t M>
constexpr auto wdoJoinKeys(const Shared& shared, const std::array<WdoOptionKey<R>, M>& own) {
    std::array<WdoOptionKey<R>, std::tuple_size_v<Shared> + M> out{};
    std::size_t i = 0;
    for (const auto& key : shared) {
        out[i++] = {key.name, key.type, std::monostate{}, key.absent};
    }
    for (const auto& key : own) {
        out[i++] = key;
    }
    return out;
}

// A table of one key bound to a field, its type taken from the field's.
template <class R, class T>
constexpr std::array<WdoOptionKey<R>, 1> wdoBoundKey(std::string_view name, T R::*field) {
    constexpr WdoOptionType type = std::is_same_v<T, bool>      ? WdoOptionType::kBool
                                   : std::is_same_v<T, int32_t> ? WdoOptionType::kInt32
                                   : std::is_same_v<T, int64_t> ? WdoOptionType::kInt64
                                                                : WdoOptionType::kString;
    return {{{name, type, field}}};
}
