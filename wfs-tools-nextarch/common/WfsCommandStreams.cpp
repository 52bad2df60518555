// The command base's stream calls and its copy of a store file to the local disk.
#include "wfs-tools-nextarch/common/WfsCommandBase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-tools-nextarch/common/WfsCmdStoreRequest.h"
#include "wirax-base/core/WcomFileUtil.h"
#include "wirax-store/core/WdoCloseCall.h"
#include "wirax-store/core/WdoGetFileLengthCall.h"
#include "wirax-store/core/WdoIOContext.h"
#include "wirax-store/core/WdoOpenCall.h"
#include "wirax-store/core/WdoReadCall.h"
#include "wirax-store/core/WdoWriteCall.h"

using WfsCmdStoreRequest::kNothing;
using WfsCmdStoreRequest::runIo;

namespace {

constexpr int32_t kReadOpenFlags = 0x10000;

}  // namespace

std::shared_ptr<WfsStatus> WfsCommandBase::openReader(const Store& store, const Path& path,
                                                      std::shared_ptr<WdoIOContext>& io) {
    return runIo(
        store, nullptr, &WdoIOOperation::openOptions, &WdoIOOperation::openCall,
        [&](auto& options) {
            options.path = path;
            options.flags = kReadOpenFlags;
        },
        [&](auto& call, auto&) { io = call.result; });
}

std::shared_ptr<WfsStatus> WfsCommandBase::openWriter(const Store& store, const Path& path,
                                                      std::shared_ptr<WdoIOContext>& io, int32_t flags,
                                                      int16_t permission, bool createParent, int32_t replication,
                                                      int64_t blockSize) {
    return runIo(
        store, nullptr, &WdoIOOperation::openOptions, &WdoIOOperation::openCall,
        [&](auto& options) {
            options.path = path;
            options.flags = flags;
            options.permission = permission;
            options.createParent = createParent;
            options.setInt32("WDO_CREATE_OPTS_REPLICATION", replication);
            options.setInt64("WDO_CREATE_OPTS_BLOCKSIZE", blockSize);
        },
        [&](auto& call, auto&) { io = call.result; });
}

std::shared_ptr<WfsStatus> WfsCommandBase::read(const Store& store, std::shared_ptr<WdoIOContext> io, char* buffer,
                                                int length, int& bytesRead) {
    return runIo(
        store, io, &WdoIOOperation::readOptions, &WdoIOOperation::readCall,
        [&](auto& options) {
            options.buffer = buffer;
            options.length = static_cast<int64_t>(length);
        },
        // At most length bytes, so the count fits.
        [&](auto& call, auto&) { bytesRead = static_cast<int>(call.result); });
}

std::shared_ptr<WfsStatus> WfsCommandBase::append(const Store& store, std::shared_ptr<WdoIOContext> io,
                                                  const char* buffer, int length) {
    return runIo(
        store, io, &WdoIOOperation::writeOptions, &WdoIOOperation::writeCall,
        [&](auto& options) {
            options.buffer = buffer;
            options.length = static_cast<int64_t>(length);
        },
        kNothing);
}

std::shared_ptr<WfsStatus> WfsCommandBase::close(const Store& store, std::shared_ptr<WdoIOContext>& io) {
    return runIo(store, io, &WdoIOOperation::closeOptions, &WdoIOOperation::closeCall, kNothing, kNothing);
}

std::shared_ptr<WfsStatus> WfsCommandBase::getFileLength(const Store& store, std::shared_ptr<WdoIOContext>& io,
                                                         int64_t& length) {
    return runIo(store, io, &WdoIOOperation::getFileLengthOptions, &WdoIOOperation::getFileLengthCall, kNothing,
                 [&](auto& call, auto&) { length = call.result; });
}

std::shared_ptr<WfsStatus> WfsCommandBase::readHandle(const Store& store, const Path& path, const ChunkSink& callback) {
    std::shared_ptr<WdoIOContext> io;
    auto opened = openReader(store, path, io);
    if (opened->getCode() != WfsCode::Ok) {
        if (io) {
            close(store, io);
        }
        return opened;
    }
    int64_t length = 0;
    auto lengthStatus = getFileLength(store, io, length);
    if (length <= 0) {
        close(store, io);
        return lengthStatus;
    }
    const int size = length <= kReadChunkBytes ? static_cast<int>(length) : kReadChunkBytes;
    std::string buffer(static_cast<size_t>(size), '\0');
    int64_t remaining = length;
    int bytesRead = -1;
    auto result = read(store, io, buffer.data(), size, bytesRead);
    while (result->getCode() == WfsCode::Ok) {
        if (bytesRead < 1) {
            // The stream ended before the length it gave: the copy would be short.
            result = WfsStatus::IOError("the stream ended after " + std::to_string(length - remaining) + " of " +
                                        std::to_string(length) + " bytes");
            break;
        }
        auto taken =
            bytesRead < size ? callback(std::string(buffer.data(), static_cast<size_t>(bytesRead))) : callback(buffer);
        if (!taken->ok()) {
            result = taken;
            break;
        }
        remaining -= bytesRead;
        if (remaining < 1) {
            break;
        }
        bytesRead = -1;
        result = read(store, io, buffer.data(), size, bytesRead);
    }
    close(store, io);
    return result;
}

namespace {

enum class LocalKind { Missing, Directory, Other };

// What is at a local path, the path itself: a symbolic link is "Other", never its target, so
// a dangling link counts as present and a link to a directory is not taken for one.
LocalKind localKind(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return LocalKind::Missing;
    }
    return S_ISDIR(st.st_mode) ? LocalKind::Directory : LocalKind::Other;
}

std::shared_ptr<WfsStatus> localCopyFailure(int code, const std::string& message) {
    return std::make_shared<WfsStatus>(code, message);
}

// One plain component: no '/', not "." or "..", no NUL.
bool plainEntryName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string systemError(int error) { return std::generic_category().message(error); }

// Removes the file a failed copy made, and only that one: the name must still hold the same
// regular file (device and inode) that the copy created.
void removeMadeFile(const std::string& path, const struct stat& made) {
    struct stat now {};
    if (::lstat(path.c_str(), &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == made.st_dev &&
        now.st_ino == made.st_ino) {
        ::unlink(path.c_str());
    }
}

}  // namespace

std::shared_ptr<WfsStatus> WfsCommandBase::readFile(Store store, const Path& sourcePath, Path destination,
                                                    const Path& entryName, bool overwrite, bool sourceIsDirectory,
                                                    bool destinationIsDirectory) {
    std::string dest = destination ? *destination : std::string();
    // The entry name comes from the store: it names one entry inside the destination and
    // can never lead out of it.
    if (entryName && !entryName->empty() && !plainEntryName(*entryName)) {
        return std::make_shared<WfsStatus>(WfsCode::InvalidArgument,
                                           "entry name is not a plain file name: " + shownWord(*entryName));
    }
    const std::string entry = entryName ? *entryName : std::string();
    const auto withSlash = [](const std::string& text) {
        return !text.empty() && text.back() == '/' ? text : text + "/";
    };
    if (destinationIsDirectory) {
        const auto kind = localKind(dest);
        if (kind == LocalKind::Other) {
            return localCopyFailure(WdoCode::FileAlreadyExists, dest + " exists as a file already");
        }
        if (kind == LocalKind::Missing) {
            WcomFileUtil::mkdirIfNotExists(dest.c_str(), 0755);
        }
        dest = withSlash(dest);
        if (localKind(dest) == LocalKind::Directory) {
            dest += entry;
            if (sourceIsDirectory) {
                if (!entry.empty() && localKind(dest) == LocalKind::Other) {
                    return localCopyFailure(WdoCode::FileAlreadyExists, "mkdir error");
                }
                return WcomFileUtil::mkdirIfNotExists(dest.c_str(), 0755)
                           ? WfsStatus::OK()
                           : localCopyFailure(WdoCode::FileAlreadyExists, "mkdir error");
            }
        }
    } else {
        if (localKind(dest) == LocalKind::Directory) {
            dest = withSlash(dest) + entry;
        }
        if (!dest.empty() && dest.back() == '/') {
            dest += entry;
        }
    }

    // A destination still ending with '/' names no file: it could not be opened, so nothing
    // is removed for it.
    if (dest.empty() || dest.back() == '/') {
        return localCopyFailure(WdoCode::IOError, "Cannot create the local destination file.");
    }
    if (localKind(dest) != LocalKind::Missing) {
        if (!overwrite) {
            return localCopyFailure(WdoCode::FileAlreadyExists, dest + " exists already");
        }
        // Removes a link itself, never what it points to.
        std::error_code ignored;
        std::filesystem::remove_all(dest, ignored);
    }
    const auto slash = dest.rfind('/');
    if (slash != std::string::npos) {
        WcomFileUtil::mkdirIfNotExists(dest.substr(0, slash + 1).c_str(), 0755);
    }
    // A new file only: whatever appeared at the place since (a link, a pipe, a device) is not
    // opened.
    const int fd = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return localCopyFailure(WdoCode::IOError, "Cannot create the local destination file.");
    }
    struct stat made {};
    const bool madeKnown = ::fstat(fd, &made) == 0;
    auto status = readHandle(store, sourcePath, [fd, &dest](const std::string& chunk) -> std::shared_ptr<WfsStatus> {
        size_t done = 0;
        while (done < chunk.size()) {
            const auto n = ::write(fd, chunk.data() + done, chunk.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                const int err = errno;
                return localCopyFailure(WdoCode::IOError, "Failed to write the local destination file " + dest + ": " +
                                                              (n < 0 ? systemError(err) : "nothing written"));
            }
            done += static_cast<size_t>(n);
        }
        return WfsStatus::OK();
    });
    // A close can still report a write that did not reach the disk.
    const int closed = ::close(fd);
    const int closeError = errno;
    if (closed != 0 && status->ok()) {
        status = localCopyFailure(
            WdoCode::IOError, "Failed to close the local destination file " + dest + ": " + systemError(closeError));
    }
    if (!status->ok() && madeKnown) {
        removeMadeFile(dest, made);
    }
    return status;
}
