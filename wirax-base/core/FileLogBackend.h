#pragma once

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include "wirax-base/core/LogBackend.h"

// A safe-logger output to a file of its own. The file is opened without following a
// symbolic link, created with mode 0600, and used only when it is a regular file of this
// user with no other name (no hard link planted under a predictable name); it is truncated unless `append` is set. A
// file that cannot be used leaves the stream in the failed state and its lines are dropped.
class FileLogBackend : public LogBackend {
public:
    FileLogBackend(std::shared_ptr<std::string> path, bool append, int minLevel, bool flushEveryLine);
    ~FileLogBackend() override;
    void flush() override;

    bool isOpen() const { return fileBuf != nullptr; }

private:
    std::shared_ptr<std::string> filePath;
    std::unique_ptr<std::streambuf> fileBuf;
    std::shared_ptr<std::ostream> fileStream;
};
