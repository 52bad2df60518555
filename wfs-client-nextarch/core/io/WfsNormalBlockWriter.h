#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-client-nextarch/core/io/WfsBlockWriter.h"

class WfsCloudBackendService;
class WfsDataChecksumWriter;
class WfsFileWriter;
class WfsHttpOptions;
class WfsLocatedBlock;
class WfsStoreConfig;

// A block stored as one data object "<data dir>/<location>/<block id>" and its checksum
// file. The block's byte count follows every successful write; its CRC-64 is set once both
// objects are complete. It cannot be flushed.
class WfsNormalBlockWriter : public WfsBlockWriter {
public:
    WfsNormalBlockWriter(std::shared_ptr<WfsStoreConfig> config, std::shared_ptr<WfsCloudBackendService> service,
                         std::shared_ptr<WfsLocatedBlock> block, std::shared_ptr<WfsHttpOptions> options,
                         std::shared_ptr<std::string> storageClass);

    void init(const std::shared_ptr<WfsStoreHandleCtx>& ctx) override;
    void write(const std::shared_ptr<WfsStoreHandleCtx>& ctx, const char* data, int64_t length) override;
    void flush(const std::shared_ptr<WfsStoreHandleCtx>& ctx) override;
    void close(const std::shared_ptr<WfsStoreHandleCtx>& ctx) override;

    const std::shared_ptr<std::string>& getObjectPath() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

// The writer the output stream uses for a newly allocated block: a normal block, or, once
// the file has been flushed, a composed one.
class WfsBlockNormalWriter : public WfsBlockWriter {
public:
    WfsBlockNormalWriter(std::shared_ptr<WfsStoreConfig> config, std::shared_ptr<WfsCloudBackendService> service,
                         std::shared_ptr<WfsLocatedBlock> block, std::shared_ptr<WfsHttpOptions> options,
                         std::shared_ptr<std::string> storageClass, bool composed);

    void init(const std::shared_ptr<WfsStoreHandleCtx>& ctx) override;
    void write(const std::shared_ptr<WfsStoreHandleCtx>& ctx, const char* data, int64_t length) override;
    void flush(const std::shared_ptr<WfsStoreHandleCtx>& ctx) override;
    void close(const std::shared_ptr<WfsStoreHandleCtx>& ctx) override;

    int32_t getBlockType() const { return blockType_; }

private:
    std::shared_ptr<WfsBlockWriter> inner_;
    int32_t blockType_;
};
