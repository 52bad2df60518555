#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

// Date-time texts to seconds since the epoch, without the C library's time functions, a
// clock, a time zone database or a locale: one pass over the text, integer arithmetic on
// a constant table, no allocation. Any thread.
namespace zdq {

enum class time_format : int {
    // ISO 8601 extended date and time as object stores write listing times:
    // "2009-10-12T17:50:30.000Z". The fraction is optional ("...:30Z") and so is the zone
    // letter's stand-in, a numeric offset ("+08:00", "-0530"); the fraction's digits are
    // ignored, whole seconds only.
    iso8601 = 1,
};

namespace time_util {

// Days of a common year before the first day of month m (January is 0); entry 12 is 365.
inline constexpr int32_t days_before[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

namespace detail {
constexpr bool is_leap(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Reads `count` ASCII digits at `pos`; false when they are not all there.
constexpr bool read_digits(std::string_view text, size_t& pos, size_t count, int& value) {
    if (text.size() - pos < count) return false;
    int v = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    pos += count;
    return true;
}

constexpr bool expect(std::string_view text, size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

// Seconds from 1970-01-01T00:00:00 to the given UTC instant of years 0 to 9999, from the
// fixed cycle lengths: the year is shifted by a whole number of 400-year cycles so that no
// division meets a negative number.
constexpr int64_t seconds_of(int year, int month, int day, int hour, int minute, int second) {
    const uint64_t s = static_cast<uint64_t>(year) + 292277022399ULL;  // 400 * 730692556 - 1
    uint64_t days = s / 400 * 146097 + (s % 400) / 100 * 36524 + (s % 100) / 4 * 1461 + (s % 4) * 365;
    days += static_cast<uint64_t>(days_before[month]) + ((is_leap(year) && month >= 2) ? 1 : 0) +
            static_cast<uint64_t>(day - 1);
    const uint64_t total = days * 86400 + static_cast<uint64_t>(hour) * 3600 + static_cast<uint64_t>(minute) * 60 +
                           static_cast<uint64_t>(second);
    return static_cast<int64_t>(total + 0x80000001E5263700ULL);  // minus the value of 1970-01-01
}
}  // namespace detail

// (true, seconds) when the whole text is in the layout and names an instant that exists;
// (false, 0) otherwise. Never throws; any text, the empty one included.
template <time_format Format, class Text>
std::pair<bool, long> get_timestamp(const Text& input) {
    static_assert(Format == time_format::iso8601, "only the ISO 8601 layout is built");
    const std::string_view text(input);
    size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!detail::read_digits(text, pos, 4, year) || !detail::expect(text, pos, '-') ||
        !detail::read_digits(text, pos, 2, month) || month < 1 || month > 12 || !detail::expect(text, pos, '-') ||
        !detail::read_digits(text, pos, 2, day) || !detail::expect(text, pos, 'T') ||
        !detail::read_digits(text, pos, 2, hour) || hour > 23 || !detail::expect(text, pos, ':') ||
        !detail::read_digits(text, pos, 2, minute) || minute > 59 || !detail::expect(text, pos, ':') ||
        !detail::read_digits(text, pos, 2, second) || second > 59) {
        return {false, 0};
    }
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        const size_t digitsStart = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
        if (pos == digitsStart) return {false, 0};
    }
    int offsetSeconds = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const int sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        int offsetHours = 0, offsetMinutes = 0;
        if (!detail::read_digits(text, pos, 2, offsetHours) || offsetHours > 23) return {false, 0};
        if (pos < text.size() && text[pos] == ':') ++pos;
        if (!detail::read_digits(text, pos, 2, offsetMinutes) || offsetMinutes > 59) return {false, 0};
        offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
    } else if (!detail::expect(text, pos, 'Z')) {
        return {false, 0};
    }
    if (pos != text.size()) return {false, 0};
    const int monthIndex = month - 1;
    int monthLength = days_before[monthIndex + 1] - days_before[monthIndex];
    if (monthIndex == 1 && detail::is_leap(year)) ++monthLength;
    if (day < 1 || day > monthLength) return {false, 0};
    // A local time with an offset names the instant local - offset.
    return {true, detail::seconds_of(year, monthIndex, day, hour, minute, second) - offsetSeconds};
}

}  // namespace time_util
}  // namespace zdq
