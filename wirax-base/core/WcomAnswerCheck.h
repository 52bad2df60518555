#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The one reading of what an answer tells of the bytes it is about (a CRC-64, an MD5 or
// ETag, a length): a field the answer does not carry, carries empty, or carries twice with
// different values (the header reading then drops it) is unknown. A check against an unknown
// value neither passes nor fails: the caller goes on as with a store that gives no such field,
// and nothing is removed because a value was unknown. Stateless; any thread.
enum class WcomCheck { Pass, Fail, Unknown };

// Whether the answer gave the field at all.
inline bool wcomAnswerKnows(const std::shared_ptr<std::string>& answered) { return answered && !answered->empty(); }

// The CRC-64 an answer gave, as the number its decimal text writes (leading zeros included);
// none when the answer gave none, or a text that is not plain decimal digits of a 64-bit
// number: such a text tells nothing of the bytes, so it is unknown, never a mismatch.
inline std::optional<uint64_t> wcomAnswerCrc64(const std::shared_ptr<std::string>& answered) {
    if (!wcomAnswerKnows(answered)) return std::nullopt;
    uint64_t value = 0;
    for (const char c : *answered) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// The CRC-64 of the bytes this process wrote or read against the one the answer gave.
inline WcomCheck wcomCheckCrc64(uint64_t expected, const std::shared_ptr<std::string>& answered) {
    const auto given = wcomAnswerCrc64(answered);
    if (!given) return WcomCheck::Unknown;
    return *given == expected ? WcomCheck::Pass : WcomCheck::Fail;
}

// A CRC-64 this process knows, or none, against the one the answer gave: unknown when
// either is.
inline WcomCheck wcomCheckCrc64(std::optional<uint64_t> expected, const std::shared_ptr<std::string>& answered) {
    if (!expected) return WcomCheck::Unknown;
    return wcomCheckCrc64(*expected, answered);
}

// Two answers' CRC-64s (of two objects, or of one object read twice) against each other.
inline WcomCheck wcomCompareCrc64(const std::shared_ptr<std::string>& a, const std::shared_ptr<std::string>& b) {
    return wcomCheckCrc64(wcomAnswerCrc64(a), b);
}
