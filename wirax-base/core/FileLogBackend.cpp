/*
 * Turns a path into a checked file descriptor and wraps it in an ostream, which the base class's
 * outStream points at so that SyncLogger writes to it as to a caller's stream. A missing path or a
 * failed check leaves fileBuf null.
 */
#include "wirax-base/core/FileLogBackend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <ext/stdio_filebuf.h>

#include "wirax-base/core/WcomFileUtil.h"

namespace {

int fileLogBackendOpen(const std::string& path, bool append) {
    // The name is predictable: a FIFO planted there must not hold the start-up up.
    const int fd =
        WcomFileUtil::openRegularFile(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | (append ? O_APPEND : 0));
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) {
        ::close(fd);
        return -1;
    }
    // Truncation waits until the checks have passed, so a refused file keeps its content.
    if (::fchmod(fd, 0600) != 0 || (!append && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

FileLogBackend::FileLogBackend(std::shared_ptr<std::string> path, bool append, int level, bool flushEachLine)
    : LogBackend(nullptr, level, flushEachLine), filePath(std::move(path)) {
    const int fd = filePath ? fileLogBackendOpen(*filePath, append) : -1;
    if (fd >= 0) {
        fileBuf = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, std::ios::out);
    }
    fileStream = std::make_shared<std::ostream>(fileBuf.get());  // no buffer: the failed state
    outStream = fileStream.get();
}

void FileLogBackend::flush() { fileStream->flush(); }

FileLogBackend::~FileLogBackend() {
    fileStream->flush();
    // The base destructor runs after this body and flushes a non-null outStream, which would then
    // be a destroyed stream.
    outStream = nullptr;
    fileStream.reset();
    fileBuf.reset();  // closes the file
    filePath.reset();
}
