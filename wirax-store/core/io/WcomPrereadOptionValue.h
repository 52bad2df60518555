#pragma once

#include <charconv>
#include <concepts>
#include <expected>
#include <string>

// The value of one read-ahead option as a whole decimal integer of type T: an optional
// '-' and digits, nothing else (no blanks, no '+', no trailing text). Any other text, or a
// number outside T's range, is refused with a message naming the key and the value.
template <std::integral T>
std::expected<T, std::string> wcomPrereadIntegerOption(const std::string& key, const std::string& text) {
    T value{};
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (text.empty() || ec == std::errc::invalid_argument || ptr != end) {
        return std::unexpected("Read-ahead option " + key + " is not a whole number: \"" + text + "\"");
    }
    if (ec == std::errc::result_out_of_range) {
        return std::unexpected("Read-ahead option " + key + " is out of range: \"" + text + "\"");
    }
    return value;
}
