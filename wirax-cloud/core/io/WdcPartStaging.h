#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Where one part of an object is kept while it fills: a local file of its own in one of the
// writer's private temporary directories. The file is always new (never an existing file
// or a link planted at its name) and readable by this user only. Every write and every
// read-back moves exactly the bytes asked for: a short transfer is a failure, never a
// shorter part. Nothing here throws; results are 0 / -1 (or byte counts) and the reason is
// logged. One thread at a time.
class WdcBlockletWriter {
public:
    // Names ending in this select an in-memory block, which this client does not stage:
    // such a name is refused by open.
    static constexpr const char* kArrayBlockSuffix = ".dummyfile";

    WdcBlockletWriter() = default;
    ~WdcBlockletWriter();
    WdcBlockletWriter(const WdcBlockletWriter&) = delete;
    WdcBlockletWriter& operator=(const WdcBlockletWriter&) = delete;

    // Creates the file; `size` is only a hint. -1 when the file exists, is a link, or
    // cannot be made.
    int32_t open(std::shared_ptr<std::string> path, int64_t size);
    // Appends all `len` bytes; -1 (length unchanged) on any failure, a short write included.
    int32_t write(const char* data, uint64_t len);
    // Copies exactly `size` bytes from `offset`; -1 when fewer are there.
    int32_t read(char* buf, int64_t offset, int64_t size);
    int32_t flush();
    // A second close is a no-op returning 0; a failed close leaves the block open.
    int32_t close();
    // close, then removes the file.
    int32_t closeDelete();

    int64_t getLength() const { return length_; }
    const std::shared_ptr<std::string>& getPath() const { return path_; }
    bool usable() const { return fd_ >= 0 && !closed_; }

private:
    int fd_ = -1;
    bool closed_ = false;
    int64_t length_ = 0;
    std::shared_ptr<std::string> path_;
};

// Reads a staged file back. Reads loop until the count asked for or the end of the file;
// the count read is returned, -1 on an error.
class WdcBlockletReader {
public:
    WdcBlockletReader() = default;
    ~WdcBlockletReader();
    WdcBlockletReader(const WdcBlockletReader&) = delete;
    WdcBlockletReader& operator=(const WdcBlockletReader&) = delete;

    int32_t open(std::shared_ptr<std::string> path);
    int64_t read(char* buf, uint64_t size) { return read(buf, 0, size); }
    int64_t read(char* buf, int64_t offset, uint64_t size);
    void close();

private:
    int fd_ = -1;
    std::shared_ptr<std::string> path_;
};

// One finished part as the writer hands it to its upload task: the part's bytes start at
// the task's offset in the local part file.
struct WdcUploadDataBlock {
    static constexpr int32_t WDC_DISK_BLOCK_TYPE = 0;
    static constexpr int32_t WDC_ARRAY_BLOCK_TYPE = 1;

    int32_t kind = WDC_DISK_BLOCK_TYPE;
    std::shared_ptr<std::string> localPartFile;
};

namespace wdcstaging {
// A metrics label as it may appear in a local file name: letters, digits and '-' kept,
// anything else (a '/', a '.', a blank ...) becomes '_', so the label can never leave the
// directory or hide a dot-dot. An absent or empty label gives "none".
std::string safeFileLabel(const std::shared_ptr<std::string>& label);
}  // namespace wdcstaging
