/*
 * Wraps POSIX calls and std::filesystem for opening, reading, writing, measuring, listing and
 * removing local files. Opens made through openFile and readRegularFile pass through
 * openRegularFile, which turns away anything that is not a regular file. Directory work is built
 * on a few local helpers that classify entries without following links; the recursive size
 * functions either recurse by path or hand a callback to one shared walk. Descriptor wrappers save
 * errno before logging and put it back, so callers can still act on it. No state is kept between
 * calls, apart from one compiled pattern.
 */
#include "wirax-base/core/WcomFileUtil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <regex>
#include <system_error>

#include "wirax-base/core/Spd2GlogLogMessage.h"

namespace fs = std::filesystem;

namespace {

bool fileUtilEmpty(const char* path) { return path == nullptr || *path == '\0'; }

// The entry's type as the listing reports it, asking the file system (without following
// a link) only when the listing does not say.
unsigned char fileUtilEntryType(int dirFd, const struct dirent* entry) {
    // Many file systems fill in d_type, which saves a system call per entry; others report
    // DT_UNKNOWN and need the fstatat below.
    if (entry->d_type != DT_UNKNOWN) {
        return entry->d_type;
    }
    struct stat st {};
    // An entry that vanished since it was listed ends up here. Callers treat DT_UNKNOWN as not a
    // directory, so they never descend into it.
    if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return DT_UNKNOWN;
    }
    if (S_ISDIR(st.st_mode)) return DT_DIR;
    if (S_ISREG(st.st_mode)) return DT_REG;
    if (S_ISLNK(st.st_mode)) return DT_LNK;
    return DT_UNKNOWN;
}

// Matches exactly "." and "..": ".git" fails at name[1] and "..x" fails at name[2]. Without this
// test the recursive callers would re-enter the same directory or climb into its parent.
bool fileUtilIsDotEntry(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Empties the directory open at `dirFd` (which this call closes), never following a link.
void fileUtilRemoveTreeAt(int dirFd) {
    // On success the stream owns dirFd, and closedir closes both. On failure ownership stays here,
    // hence the explicit close.
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
        ::close(dirFd);
        return;
    }
    while (struct dirent* entry = ::readdir(dir)) {
        if (fileUtilIsDotEntry(entry->d_name)) {
            continue;
        }
        if (fileUtilEntryType(dirFd, entry) == DT_DIR) {
            // If the entry was swapped for a link after it was classified, O_NOFOLLOW makes this
            // open fail, and the AT_REMOVEDIR call that follows then refuses the link too. Each
            // level of nesting keeps one descriptor open until its subtree is done.
            const int child = ::openat(dirFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                fileUtilRemoveTreeAt(child);
            }
            ::unlinkat(dirFd, entry->d_name, AT_REMOVEDIR);
        } else {
            ::unlinkat(dirFd, entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

// Never returns null: an empty path, a non-directory and an unreadable directory all give an empty
// list. Names come in readdir order, which is not sorted.
WcomFileUtil::StringList fileUtilList(const char* path, bool withDirs) {
    auto names = std::make_shared<std::vector<std::shared_ptr<std::string>>>();
    if (fileUtilEmpty(path)) {
        return names;
    }
    struct stat st {};
    // lstat rather than stat, so a link to a directory is not listed.
    if (::lstat(path, &st) != 0 || !S_ISDIR(st.st_mode)) {
        return names;
    }
    DIR* dir = ::opendir(path);
    if (dir == nullptr) {
        return names;
    }
    while (struct dirent* entry = ::readdir(dir)) {
        if (fileUtilIsDotEntry(entry->d_name)) {
            continue;
        }
        const unsigned char type = fileUtilEntryType(::dirfd(dir), entry);
        // FIFOs, sockets, devices and entries of undetermined type are left out.
        if (type == DT_REG || type == DT_LNK || (withDirs && type == DT_DIR)) {
            names->push_back(std::make_shared<std::string>(entry->d_name));
        }
    }
    ::closedir(dir);
    return names;
}

// Calls `add` for each regular file below `path`. The iterator does not descend into linked
// directories by default. False means the walk broke off part way, after `add` may already have
// run for some files.
template <typename Add>
bool fileUtilWalk(const char* path, Add add) {
    std::error_code ec;
    fs::recursive_directory_iterator it(path, ec);
    if (ec) {
        return true;  // the top cannot be opened: nothing to add
    }
    for (const fs::recursive_directory_iterator end; it != end;) {
        std::error_code entryEc;
        // The link test must come first, because is_regular_file follows links and would accept a
        // link to a file.
        if (!it->is_symlink(entryEc) && it->is_regular_file(entryEc)) {
            add(it->path());
        }
        // The error_code form is used because operator++ would throw, for instance on a
        // subdirectory that may not be read.
        it.increment(ec);
        if (ec) {
            std::cerr << ec.message() << std::endl;
            return false;
        }
    }
    return true;
}

}  // namespace

int WcomFileUtil::openRegularFile(const char* path, int flags, mode_t mode) {
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    const int fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        return -1;
    }
    // The type is checked on the open descriptor, not on the path, so replacing the name after the
    // open cannot change the answer.
    struct stat st {};
    int err = 0;
    if (::fstat(fd, &st) != 0) {
        err = errno;
    } else if (!S_ISREG(st.st_mode)) {
        err = EINVAL;
    } else if ((flags & O_NONBLOCK) == 0) {
        // Clears only O_NONBLOCK and keeps the other status flags, such as O_APPEND. A caller that
        // passed O_NONBLOCK itself keeps it.
        const int current = ::fcntl(fd, F_GETFL);
        if (current < 0 || ::fcntl(fd, F_SETFL, current & ~O_NONBLOCK) != 0) {
            err = errno;
        }
    }
    if (err != 0) {
        ::close(fd);
        // close may overwrite errno, so the saved reason is put back after it.
        errno = err;
        return -1;
    }
    return fd;
}

bool WcomFileUtil::readRegularFile(const char* path, std::string& out, size_t maxBytes) {
    const int fd = openRegularFile(path, O_RDONLY);
    if (fd < 0) {
        return false;
    }
    // Content is gathered here and moved to `out` only at the end, so a failed read leaves the
    // caller's string untouched.
    std::string text;
    char buffer[65536];
    int err = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            err = errno;
            break;
        }
        if (n == 0) {
            break;
        }
        // Counts the bytes actually read rather than trusting a reported size, so the limit also
        // holds for a file that grows meanwhile. With maxBytes 10, a file of 10 bytes passes and
        // one of 11 gives EFBIG.
        if (text.size() + static_cast<size_t>(n) > maxBytes) {
            err = EFBIG;
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    if (err != 0) {
        errno = err;
        return false;
    }
    out = std::move(text);
    return true;
}

int WcomFileUtil::openFile(const char* path, bool create, bool append) {
    // A file that may be created here is never created through a link and is private;
    // positional IO needs a regular file, and a FIFO at the name must not block the open.
    int flags = 0;
    // `append` wins when both flags are set. Only the read-only case follows a link at the final
    // name.
    if (append) {
        flags |= O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW;
    } else if (create) {
        flags |= O_RDWR | O_CREAT | O_NOFOLLOW;
    } else {
        flags |= O_RDONLY;
    }
    const int fd = openRegularFile(path, flags, 0600);
    if (fd < 0) {
        // Logging may itself change errno, so it is saved before the message and restored after;
        // the wrappers below do the same.
        const int err = errno;
        LOG(WARNING) << "Failed to open " << path << ", errno " << err;
        errno = err;
        return -1;
    }
    if (append) {
        ::lseek(fd, 0, SEEK_END);
    }
    return fd;
}

int WcomFileUtil::closeFile(int fd) {
    // On Linux the descriptor is released even when close reports an error. Closing it again after
    // -1 could hit a descriptor another thread has just been given.
    if (::close(fd) != 0) {
        const int err = errno;
        LOG(WARNING) << "Failed to close " << fd << ", errno " << err;
        errno = err;
        return -1;
    }
    return 0;
}

// pread leaves the file offset alone, so several threads can read through one descriptor.
ssize_t WcomFileUtil::readFile(int fd, char* buffer, int64_t offset, size_t length) {
    const ssize_t n = ::pread(fd, buffer, length, offset);
    if (n < 0) {
        const int err = errno;
        LOG(WARNING) << "Failed to pread from " << fd << ", errno " << err;
        errno = err;
    }
    return n;
}

// May write fewer bytes than asked; the count is returned and the caller has to send the rest.
ssize_t WcomFileUtil::writeFile(int fd, const char* data, size_t length) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0) {
        const int err = errno;
        LOG(WARNING) << "Failed to pwrite to " << fd << ", errno " << err;
        errno = err;
    }
    return n;
}

// On Linux, pwrite to a descriptor opened with O_APPEND adds at the end whatever the offset, so
// positional writes need one opened with `create` instead.
ssize_t WcomFileUtil::writeFile(int fd, const char* data, int64_t offset, size_t length) {
    const ssize_t n = ::pwrite(fd, data, length, offset);
    if (n < 0) {
        const int err = errno;
        LOG(WARNING) << "Failed to pwrite to " << fd << ", errno " << err;
        errno = err;
    }
    return n;
}

int WcomFileUtil::syncFile(int fd) {
    if (::fsync(fd) != 0) {
        const int err = errno;
        LOG(WARNING) << "Failed to sync " << fd << ", error " << err;
        errno = err;
        return -1;
    }
    return 0;
}

// An existing target is replaced atomically; a target on another file system fails with EXDEV.
int WcomFileUtil::rename(const char* from, const char* to) {
    if (::rename(from, to) != 0) {
        const int err = errno;
        LOG(WARNING) << "Failed to rename " << from << " to " << to << ", errno " << err;
        errno = err;
        return -1;
    }
    return 0;
}

int WcomFileUtil::unlinkFile(const char* path) {
    if (::unlink(path) != 0) {
        const int err = errno;
        LOG(WARNING) << "Failed to unlink " << path << ", errno " << err;
        errno = err;
        return -1;
    }
    return 0;
}

// Unlike rename, this never replaces an existing `to`: it fails with EEXIST.
int WcomFileUtil::linkFile(const char* from, const char* to) {
    if (::link(from, to) != 0) {
        const int err = errno;
        LOG(WARNING) << "Failed to link " << to << " to " << from << ", errno " << err;
        errno = err;
        return -1;
    }
    return 0;
}

bool WcomFileUtil::deleteFile(const char* path) {
    std::error_code ec;
    return fs::remove(path, ec);
}

// False also when the directory already exists, since mkdir then fails with EEXIST.
bool WcomFileUtil::makeDir(const char* path) {
    if (fileUtilEmpty(path)) {
        return false;
    }
    return ::mkdir(path, 0755) == 0;
}

bool WcomFileUtil::mkdirIfNotExists(const char* path, uint32_t mode) {
    if (fileUtilEmpty(path)) {
        return false;
    }
    const std::error_code ec = makeDirectories(path, mode);
    if (ec) {
        LOG(WARNING) << "Failed to mkdir for " << path << ", err=" << ec.category().name() << ":" << ec.value()
                     << ", errMsg " << ec.message();
        return false;
    }
    return true;
}

std::error_code WcomFileUtil::makeDirectories(const char* path, uint32_t mode) {
    if (fileUtilEmpty(path)) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    if (fs::exists(fs::status(path))) {
        return {};
    }
    // Each missing folder, parents included, is made by mkdir with `mode`, so that the
    // umask applies to every one of them; a folder already there keeps its mode.
    std::error_code ec;
    fs::path made;
    // For "/a/b" the loop tries "/", "/a" and "/a/b" in turn; mkdir on "/" fails with EEXIST and
    // is passed over as an existing folder.
    for (const auto& part : fs::path(path)) {
        made /= part;
        if (::mkdir(made.c_str(), static_cast<mode_t>(mode)) == 0) {
            continue;
        }
        const int failure = errno;
        struct stat st {};
        // Also covers another process making the same folder at the same moment. stat follows
        // links, so a link to a directory serves as a parent.
        if (failure == EEXIST && ::stat(made.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            continue;
        }
        // EEXIST on something that is no folder would mislead the caller: if "/a/f" is a file,
        // "/a/f/c" reports ENOTDIR.
        ec.assign(failure == EEXIST ? ENOTDIR : failure, std::generic_category());
        break;
    }
    if (!ec && !fs::exists(fs::status(path))) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
    }
    return ec;
}

int WcomFileUtil::removeDir(const char* path) {
    if (fileUtilEmpty(path)) {
        return -1;
    }
    // Opened without following a link, and emptied through descriptors, so a directory
    // swapped for a link while the walk runs never leads outside the tree.
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    // Closes fd, so it must not be used afterwards. Entries that could not be removed make the
    // rmdir fail without changing the result; a caller that must know can ask exist.
    fileUtilRemoveTreeAt(fd);
    ::rmdir(path);
    return 0;
}

bool WcomFileUtil::exist(const char* path) {
    if (fileUtilEmpty(path)) {
        return false;
    }
    // Follows links, so a dangling link counts as not existing.
    struct stat st {};
    return ::stat(path, &st) == 0;
}

bool WcomFileUtil::checkFile(const char* path) { return fs::is_regular_file(fs::status(path)); }

bool WcomFileUtil::checkDir(const char* path) { return fs::is_directory(fs::status(path)); }

// access judges by the real user and group ids, not the effective ones.
bool WcomFileUtil::isFolderWritable(const char* path) { return !fileUtilEmpty(path) && ::access(path, W_OK) == 0; }

bool WcomFileUtil::checkExecutePermission(const char* path) {
    struct stat st {};
    if (fileUtilEmpty(path) || ::stat(path, &st) != 0) {
        return false;
    }
    // Looks at the owner's bit alone, whoever the caller is: 0755 passes, 0655 does not.
    return (st.st_mode & S_IXUSR) != 0;
}

bool WcomFileUtil::setExecutePermission(const char* path) {
    struct stat st {};
    if (fileUtilEmpty(path) || ::stat(path, &st) != 0) {
        return false;
    }
    // The mask drops the file type bits but keeps setuid, setgid and sticky; 0640 becomes 0751.
    return ::chmod(path, (st.st_mode & 07777) | 0111) == 0;
}

int64_t WcomFileUtil::getFileSizeInByte(const char* path) {
    struct stat st {};
    if (fileUtilEmpty(path) || ::stat(path, &st) != 0) {
        return -1;
    }
    return st.st_size;
}

bool WcomFileUtil::getFileSize(const char* path, uint64_t& size) {
    if (!fs::is_regular_file(fs::status(path))) {
        return false;
    }
    std::error_code ec;
    const auto n = fs::file_size(path, ec);
    if (ec) {
        return false;
    }
    size = n;
    return true;
}

uint64_t WcomFileUtil::fileDiskUsage(const char* path) {
    struct stat st {};
    if (fileUtilEmpty(path) || ::lstat(path, &st) != 0) {
        return 0;
    }
    // st_blocks counts units of 512 bytes whatever the file system's block size, so a sparse file
    // can use far less than its length: 8 blocks are 4096 bytes.
    return static_cast<uint64_t>(st.st_blocks) * 512;
}

// Sums file lengths, skipping links. A subdirectory that cannot be opened adds 0 and the sum goes
// on, whereas directorySize stops its walk at such an error.
uint64_t WcomFileUtil::getFolderSize(const char* path) {
    struct stat st {};
    if (fileUtilEmpty(path) || ::lstat(path, &st) != 0 || !S_ISDIR(st.st_mode)) {
        return 0;
    }
    DIR* dir = ::opendir(path);
    if (dir == nullptr) {
        return 0;
    }
    uint64_t total = 0;
    while (struct dirent* entry = ::readdir(dir)) {
        if (fileUtilIsDotEntry(entry->d_name)) {
            continue;
        }
        const std::string child = std::string(path) + "/" + entry->d_name;
        const unsigned char type = fileUtilEntryType(::dirfd(dir), entry);
        if (type == DT_REG) {
            uint64_t size = 0;
            if (getFileSize(child.c_str(), size)) {
                total += size;
            }
        } else if (type == DT_DIR) {
            total += getFolderSize(child.c_str());
        }
    }
    ::closedir(dir);
    return total;
}

uint64_t WcomFileUtil::directorySize(const char* path) {
    uint64_t total = 0;
    // The walk's result is ignored here, so an interrupted walk yields the total gathered so far;
    // the overload below reports that case.
    fileUtilWalk(path, [&](const fs::path& file) {
        std::error_code ec;
        const auto n = fs::file_size(file, ec);
        if (!ec) {
            total += n;
        }
    });
    return total;
}

bool WcomFileUtil::directorySize(const char* path, uint64_t& totalSize, int& fileCount) {
    uint64_t total = 0;
    int count = 0;
    const bool ok = fileUtilWalk(path, [&](const fs::path& file) {
        std::error_code ec;
        const auto n = fs::file_size(file, ec);
        if (!ec) {
            total += n;
            ++count;
        }
    });
    // Both outputs are written only after a complete walk. A top that cannot be opened still
    // counts as complete, giving 0 and 0.
    if (ok) {
        totalSize = total;
        fileCount = count;
    }
    return ok;
}

// Adds allocated blocks rather than lengths; a file with two hard links in the tree is counted
// twice.
uint64_t WcomFileUtil::directoryDiskUsage(const char* path) {
    uint64_t total = 0;
    fileUtilWalk(path, [&](const fs::path& file) {
        struct stat st {};
        if (::lstat(file.c_str(), &st) == 0) {
            total += static_cast<uint64_t>(st.st_blocks) * 512;
        }
    });
    return total;
}

WcomFileUtil::StringList WcomFileUtil::listFiles(const char* path) { return fileUtilList(path, false); }

WcomFileUtil::StringList WcomFileUtil::listChildren(const char* path) { return fileUtilList(path, true); }

std::shared_ptr<std::string> WcomFileUtil::findFileWithComponent(const std::shared_ptr<std::string>& dirPath,
                                                                 const std::shared_ptr<std::string>& name) {
    if (!dirPath || !name) {
        return nullptr;
    }
    DIR* dir = ::opendir(dirPath->c_str());
    if (dir == nullptr) {
        return nullptr;
    }
    std::shared_ptr<std::string> found;
    // Stops at the first match in readdir order, so with several files of that name the one
    // returned is not predictable.
    while (!found) {
        struct dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            break;
        }
        if (fileUtilIsDotEntry(entry->d_name)) {
            continue;
        }
        const auto child = std::make_shared<std::string>(*dirPath + "/" + entry->d_name);
        // A directory is searched but never matched by its own name. A link to a directory is
        // compared as a plain entry and not entered, so link cycles cannot trap the recursion.
        if (fileUtilEntryType(::dirfd(dir), entry) == DT_DIR) {
            found = findFileWithComponent(child, name);
        } else if (*name == entry->d_name) {
            found = child;
        }
    }
    ::closedir(dir);
    return found;
}

std::shared_ptr<std::string> WcomFileUtil::expandEnvironmentVariables(const std::shared_ptr<std::string>& text) {
    // At least one character is needed between the braces, so "${}" stays as it is.
    static const std::regex reference(R"(\$\{([^}]+)\})", std::regex::ECMAScript);
    std::string current = text ? *text : std::string();
    // Values are expanded in turn; a value that refers to itself would never end, so the
    // number of substitutions is bounded.
    for (int i = 0; i < kMaxExpansions; ++i) {
        std::smatch match;
        // Each search starts again at the front, which is how values get expanded too: with
        // A="${B}/x" and B="y", "${A}" becomes "${B}/x" and then "y/x". References left when the
        // bound is reached stay in the text.
        if (!std::regex_search(current, match, reference)) {
            break;
        }
        const char* value = std::getenv(match[1].str().c_str());
        current.replace(static_cast<size_t>(match.position(0)), static_cast<size_t>(match.length(0)),
                        value ? value : "");
    }
    return std::make_shared<std::string>(current);
}
