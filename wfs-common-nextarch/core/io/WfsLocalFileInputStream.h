#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class WcomPositionedReader;

// Reads one local regular file through the positioned reader, which keeps the position and
// the end-of-file rules. Failures come back as -1 with a log line; nothing throws except
// the path library's status query of open(path object). One thread at a time.
class WfsLocalFileInputStream {
public:
    WfsLocalFileInputStream() = default;
    ~WfsLocalFileInputStream();
    WfsLocalFileInputStream(const WfsLocalFileInputStream&) = delete;
    WfsLocalFileInputStream& operator=(const WfsLocalFileInputStream&) = delete;

    // 0, or -1 when the path cannot be opened or is not a regular file (a FIFO would
    // block the reader, a device has no end). A stream already open closes its file first.
    int open(const std::shared_ptr<std::string>& path);
    // 0, or -1 when the path is null or does not exist; otherwise as open(string).
    int open(const std::shared_ptr<std::filesystem::path>& path);
    void close();

    // Reads exactly n bytes: n, or -1 (also when the read would pass the end; the
    // position then stays).
    int64_t read(void* buffer, uint64_t n);
    // One byte (0 to 255), or -1.
    int64_t read();
    // 0, or -1 for a position outside the file.
    int seekTo(int64_t offset);
    // Moves by `offset` (back when negative) as seekTo does.
    int skip(int64_t offset);
    // True once a read met the end (until the next seek), and when no file is open.
    bool eof() const;
    // The next line with its newline (a last line without one as it is): its length, 0
    // with a null line at the end of the file, or -1.
    int64_t readline(std::shared_ptr<std::string>& out);

    int64_t getPos() const;

private:
    bool checkOpen() const;

    std::shared_ptr<WcomPositionedReader> reader_;
    std::shared_ptr<std::string> path_;
    int64_t positionAtClose_ = 0;
    bool atEnd_ = false;
};
