#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The one reading of what an answer tells of the bytes it is about (a CRC-64, an MD5 or
// ETag, a length): a field the answer does not carry, carries empty, or carries twice with
// different values (the header reading then drops it) is unknown. A check against an unknown
// value neither passes nor fails: the caller goes on as with a store that gives no such field,
// and nothing is removed because a value was unknown. Stateless; any thread.
enum class WcomCheck { Pass, Fail, Unknown };

// Whether the answer gave the field at all.
inline bool wcomAnswerKnows(const std::shared_ptr<std::string>& answered) { return answered && !answered->empty(); }

// The CRC-64 of the bytes this process wrote or read against the one the answer gave, as
// the store writes it (decimal text).
inline WcomCheck wcomCheckCrc64(uint64_t expected, const std::shared_ptr<std::string>& answered) {
    if (!wcomAnswerKnows(answered)) return WcomCheck::Unknown;
    return *answered == std::to_string(expected) ? WcomCheck::Pass : WcomCheck::Fail;
}
