#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "wirax-cloud/core/io/WdcAbstractReader.h"
#include "wirax-store/core/io/WcomRangeSource.h"

// An object reading stream as a range source: each fill is one of the stream's reads, whole
// or failed (the sequential form for the reader's position, the positional form for the
// others), and the length is the one the stream last reported, asked again only when a read
// or seek reaches past it, so a growing object shows what was added.
class WdcReaderImpl : public WcomRangeSource {
public:
    using Ctx = WdcAbstractReader::Ctx;

    WdcReaderImpl(std::shared_ptr<WdcAbstractReader> reader, std::shared_ptr<std::atomic<int64_t>> fileLength,
                  bool positional)
        : reader(std::move(reader)), fileLength(std::move(fileLength)), positional(positional) {}

    int64_t fillRange(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* buffer) override;
    int64_t length(std::shared_ptr<WdoHandleCtx>& ctx) override;
    int64_t refreshLength(std::shared_ptr<WdoHandleCtx>& ctx) override;

    const std::shared_ptr<WdcAbstractReader> reader;
    // Shared by the sequential and the positional source of one reader.
    const std::shared_ptr<std::atomic<int64_t>> fileLength;
    const bool positional;
};
