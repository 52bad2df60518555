#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class WfsBlockUploadTaskGroup;
class WfsCloudBackendService;
class WfsHttpOptions;
class WfsKvyBackend;
class WfsStoreConfig;
class WfsStoreHandleCtx;

// Writes one object of the object store from bytes handed over in pieces of any size. The
// bytes are staged in parts of 8 MiB, each in a local part file or, with
// "array.block.enable", in a pooled IO buffer page of its own that no file stands behind
// (the page goes back to the pool once its part is sent, so the memory held is bounded by
// the open part and the parts in flight); a flushed array part cannot be re-opened. An
// object that stays below one part is sent with one put at close (or flush), a larger one
// as a multipart upload whose parts go out in the background as they fill. A running CRC-64 of every byte is compared
// with the one the store reports for the finished object.
//
// Part files live in this user's private temporary directories, are created exclusively
// (never through a link, mode 0600) and are removed once sent, and on every other way out:
// a failure, or a writer dropped before close. A writer dropped or failed after its
// multipart upload started aborts that upload, so no unfinished upload is left behind.
// The bytes are never logged, only their lengths and CRCs. One owner thread at a time.
class WfsFileWriter {
public:
    static constexpr int64_t kPartSize = 8388608;
    static const std::shared_ptr<std::string> KVY_WRITER_TMP_FILE_PREFIX;

    WfsFileWriter(std::shared_ptr<WfsStoreConfig> config, std::shared_ptr<WfsCloudBackendService> service,
                  std::shared_ptr<std::string> path, std::shared_ptr<std::string> storageClass,
                  std::shared_ptr<WfsHttpOptions> options);

    void write(const std::shared_ptr<WfsStoreHandleCtx>& ctx, const char* data, int64_t length);
    // Everything written so far as the object, by one put; only while no part was handed over.
    void flush(const std::shared_ptr<WfsStoreHandleCtx>& ctx);
    void close(const std::shared_ptr<WfsStoreHandleCtx>& ctx);
    // After a flush: continues the same part file, taking back its last n bytes.
    void reOpen(const std::shared_ptr<WfsStoreHandleCtx>& ctx, int64_t n);

    uint64_t getCrc64() const;
    void setCrc64(uint64_t crc64);
    bool isFlushed() const;

    class Impl;

private:
    std::shared_ptr<Impl> impl_;
};
