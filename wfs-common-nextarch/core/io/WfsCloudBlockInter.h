#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "coroutine/fluxcoro/Lazy.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"

// One block of the file system as its readers see it, whatever its storage: initialise once,
// then read byte ranges, copy the block to a new identity or truncate it. No operation is
// valid before a successful init.
class WfsCloudBlockInter {
public:
    virtual ~WfsCloudBlockInter() = default;

    virtual std::shared_ptr<WfsStatus> init() = 0;
    // buffer[0, length) receives the block's bytes [offset, offset + length), or the read fails.
    virtual std::shared_ptr<WfsStatus> read(char* buffer, int64_t offset, int64_t length) = 0;
    virtual fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> asyncRead(char* buffer, int64_t offset,
                                                                       int64_t length) = 0;
    virtual std::shared_ptr<WfsStatus> pread(char* buffer, int64_t offset, int64_t length) = 0;
    // The block's objects copied under another block name of the same backend location.
    virtual std::shared_ptr<WfsStatus> copyTo(const std::shared_ptr<std::string>& name) = 0;
    // The checksum meta objects brought in line with a shorter length under a new
    // generation stamp; data objects stay as they are.
    virtual std::shared_ptr<WfsStatus> truncate(int64_t newLength, int64_t newGenerationStamp) = 0;
};
