#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-client-nextarch/core/io/WfsBlockWriter.h"

class WfsCloudBackendService;
class WfsDeltaBlockInfo;
class WfsFileStatus;
class WfsFileWriter;
class WfsHttpOptions;
class WfsStoreConfig;

// One delta block of a delta file, stored as one object
// "<data dir>/<location>/<file id>.delta/<generation>/<index>" (no checksum file), where the
// delta block readers look for it. The block's record, shared with the stream's list of
// blocks to register, counts exactly the bytes the object store accepted.
//
// The file's backend location comes from the namespace service and is checked before it
// becomes part of the key. The object is created at the first write: a block that got no
// bytes has no object. After its object is finished (flush or close), the writer takes no
// more bytes and a second close does nothing, so a finished object is never overwritten.
// One thread at a time.
class WfsDeltaBlockWriter : public WfsBlockWriter {
public:
    WfsDeltaBlockWriter(std::shared_ptr<WfsStoreConfig> config, std::shared_ptr<WfsCloudBackendService> service,
                        std::shared_ptr<WfsFileStatus> fileStatus, int32_t index,
                        std::shared_ptr<WfsDeltaBlockInfo> record, std::shared_ptr<WfsHttpOptions> options,
                        std::shared_ptr<std::string> storageClass);

    void init(const std::shared_ptr<WfsStoreHandleCtx>& ctx) override;
    void write(const std::shared_ptr<WfsStoreHandleCtx>& ctx, const char* data, int64_t length) override;
    // Finishes the object's upload.
    void flush(const std::shared_ptr<WfsStoreHandleCtx>& ctx) override;
    void close(const std::shared_ptr<WfsStoreHandleCtx>& ctx) override;

    // "<prefix>.delta/<generation>/".
    static std::shared_ptr<std::string> makeDeltaKvyKey(const std::string& prefix, int64_t deltaGeneration);

    // The object's path once the first write has named it; null before.
    const std::shared_ptr<std::string>& getObjectPath() const { return objectPath_; }
    int64_t getTotal() const { return total_; }

private:
    // Names the object and makes its uploader; false, with 30004 on ctx, when the file's
    // location cannot be part of a key.
    bool createBlockSlice(const std::shared_ptr<WfsStoreHandleCtx>& ctx);
    void finish(const std::shared_ptr<WfsStoreHandleCtx>& ctx);

    std::shared_ptr<WfsFileStatus> fileStatus_;
    std::shared_ptr<WfsDeltaBlockInfo> record_;
    std::shared_ptr<std::string> keyPrefix_;
    int64_t total_ = 0;
    std::shared_ptr<WfsStoreConfig> config_;
    std::shared_ptr<WfsCloudBackendService> service_;
    std::shared_ptr<WfsFileWriter> uploader_;
    int32_t index_;
    std::shared_ptr<WfsHttpOptions> options_;
    std::shared_ptr<std::string> storageClass_;
    std::shared_ptr<std::string> objectPath_;
    bool finished_ = false;
};
