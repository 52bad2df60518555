#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <utility>

// Compile-time descriptions of records: the members of a record in declaration order, each
// with its name (the name of the element that fills it) and a typed handle that reaches it
// in any record of that type; and per record type a name-to-member table, a sorted constant
// array searched by binary search. Nothing here is built at run time, allocates or locks.
//
// A record is described by specialising `descriptor`:
//
//   template <> struct zdq::reflection::descriptor<Owner_t> {
//       static constexpr auto members = std::make_tuple(member("ID", &Owner_t::ID), ...);
//   };
namespace zdq::reflection {

namespace internal {
// Typed member handle: where the member is in a record of type Record, and (by its type)
// how to read it.
template <class Record, class Member>
struct offset_t {
    using member_type = Member;
    Member Record::*pointer;
    constexpr Member& of(Record& record) const { return record.*pointer; }
};
}  // namespace internal

template <class Record, class Member>
struct member_info {
    std::string_view name;
    internal::offset_t<Record, Member> handle;
};

template <class Record, class Member>
constexpr member_info<Record, Member> member(std::string_view name, Member Record::*pointer) {
    return {name, {pointer}};
}

template <class Record>
struct descriptor;

template <class Record>
inline constexpr size_t member_count = std::tuple_size_v<std::decay_t<decltype(descriptor<Record>::members)>>;

// Calls visitor(member, name, index) for every member of the record, in member order.
template <class Record, class Visitor>
constexpr void for_each(Record& record, Visitor&& visitor) {
    [&]<size_t... I>(std::index_sequence<I...>) {
        (visitor(std::get<I>(descriptor<Record>::members).handle.of(record),
                 std::get<I>(descriptor<Record>::members).name, I),
         ...);
    }
    (std::make_index_sequence<member_count<Record>>());
}

template <class Record>
constexpr std::string_view member_name(size_t index) {
    return [&]<size_t... I>(std::index_sequence<I...>) {
        std::string_view name;
        static_cast<void>(((index == I ? (name = std::get<I>(descriptor<Record>::members).name, true) : false) || ...));
        return name;
    }
    (std::make_index_sequence<member_count<Record>>());
}

// Calls visitor(member, name) for the member with that index; false for an index that is no
// member.
template <class Record, class Visitor>
constexpr bool visit_member(Record& record, size_t index, Visitor&& visitor) {
    return [&]<size_t... I>(std::index_sequence<I...>) {
        return ((index == I ? (visitor(std::get<I>(descriptor<Record>::members).handle.of(record),
                                       std::get<I>(descriptor<Record>::members).name),
                               true)
                            : false) ||
                ...);
    }
    (std::make_index_sequence<member_count<Record>>());
}

inline constexpr size_t npos = static_cast<size_t>(-1);

// The name-to-member table of a record type: its member names sorted byte-wise, each with
// its member index. Exact, case-sensitive lookup.
template <class Record>
struct name_map {
    struct entry {
        std::string_view name;
        size_t index;
    };

    // Member names in member order.
    static constexpr std::array<std::string_view, member_count<Record>> names = [] {
        std::array<std::string_view, member_count<Record>> table{};
        for (size_t i = 0; i < member_count<Record>; ++i) table[i] = member_name<Record>(i);
        return table;
    }();

    // Names sorted byte-wise with their member indexes.
    static constexpr std::array<entry, member_count<Record>> entries = [] {
        std::array<entry, member_count<Record>> table{};
        for (size_t i = 0; i < member_count<Record>; ++i) table[i] = {member_name<Record>(i), i};
        std::sort(table.begin(), table.end(), [](const entry& a, const entry& b) { return a.name < b.name; });
        return table;
    }();

    static constexpr size_t find(std::string_view name) {
        size_t low = 0, high = entries.size();
        while (low < high) {
            const size_t mid = (low + high) / 2;
            if (entries[mid].name < name) {
                low = mid + 1;
            } else {
                high = mid;
            }
        }
        return low < entries.size() && entries[low].name == name ? entries[low].index : npos;
    }
};

}  // namespace zdq::reflection
