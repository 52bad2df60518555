#pragma once

#include <cstdint>
#include <functional>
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

protected:
    using RangeRead = std::function<fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>>(char*, int64_t, int64_t)>;

    // A read through the positioned reader over a block of `total` readable bytes, which owns
    // the bounds: a range outside [0, total) is refused before any request with 30004, its
    // text "<rangeName>, total size <total>, offset <o>, length <l>"; an empty range reads
    // nothing. `inside` reads a range already inside, whole or failed; its failure is returned
    // unchanged.
    static fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> readBounded(char* buffer, int64_t offset, int64_t length,
                                                                        int64_t total, std::string rangeName,
                                                                        RangeRead inside);
    // A status that is already known, as a task.
    static fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> ready(std::shared_ptr<WfsStatus> status);
};
