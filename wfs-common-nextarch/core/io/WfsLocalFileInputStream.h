#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

// Reads one local regular file through stdio. Failures come back as -1 with a log line;
// nothing throws except the path library's status query of open(path object). One thread
// at a time.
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
    // position counter then stays).
    int64_t read(void* buffer, uint64_t n);
    // One byte (0 to 255), or -1.
    int64_t read();
    int seekTo(int64_t offset);
    int skip(int64_t offset);
    bool eof() const;
    // The next line with its newline (a last line without one as it is): its length, 0
    // with a null line at the end of the file, or -1.
    int64_t readline(std::shared_ptr<std::string>& out);

    int64_t getPos() const { return position_; }

private:
    bool checkOpen() const;

    FILE* file_ = nullptr;
    int descriptor_ = -1;
    std::shared_ptr<std::string> path_;
    int64_t position_ = 0;
};
