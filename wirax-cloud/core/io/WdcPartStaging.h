#pragma once

#include <cstdint>
#include <memory>
#include <string>

class WdoIOBuffer;
class WdoPageData;

// Where one part of an object is kept while it fills: either a local file of its own in one
// of the writer's private temporary directories (a disk block), or a pooled IO buffer of
// exactly the part's capacity (an array block, chosen by a name ending in ".dummyfile").
// A disk block's file is always new (never an existing file or a link planted at its name)
// and readable by this user only. An array block creates no file: its name is only where
// the IO buffer service may spill the page under memory pressure, and the block brings the
// bytes back from there when it next needs them. Every write and every read-back moves
// exactly the bytes asked for: a short transfer is a failure, never a shorter part. Nothing
// here throws; results are 0 / -1 (or byte counts) and the reason is logged. One thread at
// a time.
class WdcBlockletWriter {
public:
    // Names ending in this select an array block.
    static constexpr const char* kArrayBlockSuffix = ".dummyfile";

    WdcBlockletWriter() = default;
    ~WdcBlockletWriter();
    WdcBlockletWriter(const WdcBlockletWriter&) = delete;
    WdcBlockletWriter& operator=(const WdcBlockletWriter&) = delete;

    // Disk block: creates the file, `size` is only a hint; -1 when the file exists, is a
    // link, or cannot be made. Array block: takes a buffer of exactly `size` bytes; -1
    // (nothing taken) when size is not above 0 or beyond what the pool can ever hold, or
    // when no buffer comes back.
    int32_t open(std::shared_ptr<std::string> path, int64_t size);
    // Appends all `len` bytes; -1 (length unchanged) on any failure, a short write included.
    int32_t write(const char* data, uint64_t len);
    // Copies exactly `size` bytes from `offset`; -1 when fewer are there.
    int32_t read(char* buf, int64_t offset, int64_t size);
    int32_t flush();
    // A second close is a no-op returning 0; a failed close leaves the block open.
    int32_t close();
    // close, then removes the file (an array block: its spill file, if the page was spilled).
    int32_t closeDelete();

    int64_t getLength() const { return length_; }
    const std::shared_ptr<std::string>& getPath() const { return path_; }
    bool usable() const { return fd_ >= 0 && !closed_; }
    bool isArrayBlock() const { return arrayBlock_; }
    // The array block's buffer while the block is open; null for a disk block. Whoever
    // takes it keeps the part's memory alive after the block is closed.
    const std::shared_ptr<WdoIOBuffer>& getIOBuffer() const { return buffer_; }

private:
    int32_t openArray(int64_t size);
    int32_t writeArray(const char* data, uint64_t len);
    int32_t readArray(char* buf, int64_t offset, int64_t size);

    // A disk block's descriptor; an open array block holds 0 here, so that "not -1" means
    // open in both forms.
    int fd_ = -1;
    bool closed_ = false;
    int64_t length_ = 0;
    std::shared_ptr<std::string> path_;
    bool arrayBlock_ = false;
    int64_t capacity_ = 0;
    std::shared_ptr<WdoIOBuffer> buffer_;
};

namespace wdcstaging {
// The bytes of a finished array block, [offset, offset + length) of its page, as the page's
// shared data block, which stays valid (and out of the pool's reuse) while it is held. A page that the IO
// buffer service spilled is rebuilt from its spill file into a new buffer, which is handed
// back in `recovered` so the caller can keep it until the bytes are sent. Exact: a page that
// holds fewer written bytes than offset + length is a failure. On failure null, with the
// code and message in `code` / `message`.
std::shared_ptr<WdoPageData> arrayBlockBytes(const std::shared_ptr<WdoIOBuffer>& buffer, int64_t offset, int64_t length,
                                             std::shared_ptr<WdoIOBuffer>& recovered, int32_t& code,
                                             std::string& message);
}  // namespace wdcstaging

// Reads a staged file back. Reads loop until the count asked for or the end of the file;
// the count read is returned, -1 on an error.
class WdcBlockletReader {
public:
    WdcBlockletReader() = default;
    ~WdcBlockletReader();
    WdcBlockletReader(const WdcBlockletReader&) = delete;
    WdcBlockletReader& operator=(const WdcBlockletReader&) = delete;

    // -1 with errno set when the file cannot be opened (EINVAL without a path).
    int32_t open(std::shared_ptr<std::string> path);
    int64_t read(char* buf, uint64_t size) { return read(buf, 0, size); }
    int64_t read(char* buf, int64_t offset, uint64_t size);
    void close();

private:
    int fd_ = -1;
    std::shared_ptr<std::string> path_;
};

// One finished part as the writer hands it to its upload task: the part's bytes start at
// the task's offset in the local part file, or, for an array block, in the buffer's page
// (the local part file is then the page's spill path). The task lets go of the buffer once
// the part is sent or has failed, so a part's memory never outlives its upload.
struct WdcUploadDataBlock {
    static constexpr int32_t WDC_DISK_BLOCK_TYPE = 0;
    static constexpr int32_t WDC_ARRAY_BLOCK_TYPE = 1;

    int32_t kind = WDC_DISK_BLOCK_TYPE;
    std::shared_ptr<std::string> localPartFile;
    std::shared_ptr<WdoIOBuffer> ioBuffer;
};

namespace wdcstaging {
// A metrics label as it may appear in a local file name: letters, digits and '-' kept,
// anything else (a '/', a '.', a blank ...) becomes '_', so the label can never leave the
// directory or hide a dot-dot. An absent or empty label gives "none".
std::string safeFileLabel(const std::shared_ptr<std::string>& label);
}  // namespace wdcstaging
