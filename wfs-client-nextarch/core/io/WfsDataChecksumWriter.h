#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-common-nextarch/core/checksum/WfsChecksumFileBuilder.h"

class WfsCloudBackendService;
class WfsFileWriter;
class WfsHttpOptions;
class WfsStoreConfig;
class WfsStoreHandleCtx;

// The checksum meta object of one data object ("<data path>_<generation stamp>.meta"): it is
// handed exactly the bytes the data object gets, in the same order, and uploads their chunk
// checksums through an object writer of its own. flush makes the checksums of everything so
// far visible (the unfinished chunk's included); reOpen takes back what that flush added so
// writing goes on in the same object. Failures are left in the handle context. One thread.
class WfsDataChecksumWriter {
public:
    WfsDataChecksumWriter(std::shared_ptr<WfsStoreConfig> config, std::shared_ptr<WfsCloudBackendService> service,
                          int64_t generationStamp, const std::shared_ptr<std::string>& dataPath,
                          std::shared_ptr<std::string> storageClass, std::shared_ptr<WfsHttpOptions> options);

    void write(const std::shared_ptr<WfsStoreHandleCtx>& ctx, const char* data, int64_t length);
    void flush(const std::shared_ptr<WfsStoreHandleCtx>& ctx);
    void close(const std::shared_ptr<WfsStoreHandleCtx>& ctx);
    void reOpen(const std::shared_ptr<WfsStoreHandleCtx>& ctx);

    const std::shared_ptr<std::string>& getChecksumPath() const { return checksumPath_; }

private:
    WfsChecksumFileBuilder::Sink sinkTo(const std::shared_ptr<WfsStoreHandleCtx>& ctx);

    std::shared_ptr<WfsStoreConfig> config_;
    std::shared_ptr<WfsCloudBackendService> service_;
    std::shared_ptr<std::string> checksumPath_;
    std::shared_ptr<WfsFileWriter> uploader_;
    std::shared_ptr<WfsHttpOptions> options_;
    std::shared_ptr<std::string> storageClass_;
    WfsChecksumFileBuilder builder_;
    int32_t savedChunkFill_ = 0;
    int32_t savedCrcFill_ = 0;
    uint64_t savedCrc64_ = 0;
    bool flushed_ = false;
};
