#pragma once

#include "wirax-store/core/WdoFileChecksum.h"

// The checksum an object store reports for an object, kept as its text.
class WdoObjectChecksum : public WdoFileChecksum {
public:
    WdoObjectChecksum(int64_t length, std::shared_ptr<std::string> value, int32_t mode)
        : WdoFileChecksum(length), value(std::move(value)), mode(mode) {}

    int32_t getMode() const override { return mode; }
    // The stored value itself (absent when none is held).
    std::shared_ptr<std::string> toString() const override { return value; }
    // "CRC32", "CRC64ECMA" or "MD5" by the mode (1, 2, 3), "UNKNOWN" for another mode.
    std::shared_ptr<std::string> getAlgorithmName() const override;
    // A copy of the value; empty when none is held.
    std::shared_ptr<std::string> getBytes() const override;

    std::shared_ptr<std::string> value;
    int32_t mode = 0;  // the checksum type the caller asked for, unchanged
};
