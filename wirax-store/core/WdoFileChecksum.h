#pragma once

#include <cstdint>
#include <memory>
#include <string>

// A file checksum: the MD5-of-MD5-of-CRC and composite-CRC kinds the namespace service
// computes, and the checksum an object store reports. Built complete by its producer and
// never changed afterwards.
class WdoFileChecksum {
public:
    explicit WdoFileChecksum(int64_t length) : length(length) {}
    virtual ~WdoFileChecksum() = default;

    virtual int32_t getMode() const = 0;
    virtual std::shared_ptr<std::string> toString() const = 0;
    virtual std::shared_ptr<std::string> getAlgorithmName() const = 0;
    // Lower-case hexadecimal digits of the checksum's wire form.
    virtual std::shared_ptr<std::string> getBytes() const = 0;

    int64_t length = 0;  // bytes covered: the file length, or the object size
};
