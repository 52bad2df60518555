#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct WfsStoragePolicyOptions;  // the flatbuffers table (WfsStoragePolicyOptions.fbs)

// The read and write wrapper of a storage-policy options table. fromData verifies and
// shares a stored buffer without copying it; the getter decodes on first use; the setter
// marks the wrapper dirty, and encode builds a new buffer only then. One wrapper is not
// safe for concurrent use: reading fills its cache.
class WfsStoragePolicyOptionsProto {
public:
    WfsStoragePolicyOptionsProto() = default;

    // Null for a null or empty buffer and for one that fails verification.
    static std::shared_ptr<WfsStoragePolicyOptionsProto> fromData(const std::shared_ptr<std::string>& buffer);

    int32_t getRestoreDays();
    void setRestoreDays(int32_t days);

    // The finished buffer: the one viewed when nothing changed, otherwise a new one.
    std::shared_ptr<std::string> encode();

private:
    std::shared_ptr<std::string> data_;
    const WfsStoragePolicyOptions* table_ = nullptr;
    bool dirty_ = true;
    int32_t restoreDays_ = 1;
    // Whether restoreDays_ holds the value: set, or read from the table. The value 1 alone
    // cannot tell, since a caller may set 1 over a buffer that holds another value.
    bool restoreDaysKnown_ = false;
};
