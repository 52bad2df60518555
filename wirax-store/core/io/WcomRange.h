#pragma once

#include <compare>
#include <ostream>
#include <sstream>
#include <string>

// A half-open byte range [start, end) of a source. Ranges order by start, then by end, and
// print as "[start,end)~length". A range whose end is not above its start is empty.
template <typename T>
struct WcomRange {
    T start = 0;
    T end = 0;

    T length() const { return end - start; }
    bool empty() const { return end <= start; }
    bool overlaps(const WcomRange& other) const { return start < other.end && other.start < end; }

    auto operator<=>(const WcomRange&) const = default;

    std::string toString() const {
        std::ostringstream out;
        out << *this;
        return out.str();
    }
    friend std::ostream& operator<<(std::ostream& out, const WcomRange& range) {
        return out << "[" << range.start << "," << range.end << ")~" << (range.end - range.start);
    }
};
