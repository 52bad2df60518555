#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class WdoIOBuffer;

// Writes a local file through stdio, or, for a path ending with the dummy-file suffix,
// a pooled memory page of fixed capacity (array mode) that the owner hands to an upload
// itself; the path then only names the spill file of the page. Failures come back as -1
// with a log line; nothing throws. One thread at a time.
//
// Local files are opened without following a symbolic link and must be regular files. In
// array mode the page only appends: a write that does not fit, or a seek anywhere but the
// current end, fails instead of losing or misplacing bytes.
class WfsLocalFileOutputStream {
public:
    class Impl {
    public:
        Impl() = default;
        ~Impl();
        Impl(const Impl&) = delete;
        Impl& operator=(const Impl&) = delete;

        int open(const std::shared_ptr<std::string>& path, bool update);
        int write(const void* buffer, uint64_t count);
        int openArray(const std::shared_ptr<std::string>& path, int64_t length);
        int writeArray(const void* buffer, uint64_t count);

        FILE* file = nullptr;
        std::shared_ptr<std::string> path;
        bool arrayFlag = false;
        bool closed = true;
        std::shared_ptr<WdoIOBuffer> _bufferRef;
        int64_t capacity = 8388608;
        int64_t arrayPosition = 0;
        int64_t arrayLength = 0;
    };

    WfsLocalFileOutputStream();

    // Opens for writing, truncating the file (created owner-read-write when missing).
    int open(const std::shared_ptr<std::string>& path);
    // Array mode for a dummy-file path (or a stream already in array mode), else open(path).
    int open(const std::shared_ptr<std::string>& path, int64_t length);
    // update: the existing file is kept and written from offset 0; else as open(path).
    int openUpdate(const std::shared_ptr<std::string>& path, bool update);

    int write(char c);
    int write(const void* buffer, uint64_t count);
    int writeBigEndian16(int16_t value);
    int writeBigEndian32(int32_t value);
    int seek(int64_t offset);
    int flush();
    int64_t getPos();
    int setPos(int64_t offset);
    uint64_t getLength() const;
    std::shared_ptr<WdoIOBuffer> getLocalFileOutputStreamBuffer() const;
    int close();
    // Closes and removes the local file (array mode: removes nothing).
    int closeDelete();

    bool isArrayMode() const { return arrayMode_; }

private:
    int closeFile();
    int seekArray(int64_t offset);
    bool seekFile(int64_t offset);

    std::shared_ptr<Impl> impl_;
    bool arrayMode_ = false;
};
