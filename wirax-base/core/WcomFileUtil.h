#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

// Class-level operations on the local file system: descriptor IO whose failures are
// logged as WARNING lines (errno is left as the failing call set it, for the caller to
// read or retry on EINTR), path operations, existence and type queries, directory sizes
// and listings, and the expansion of ${NAME} references. No state; any thread may call.
// Files this class creates are private to the user (0600) and are never created through
// a symbolic link.
class WcomFileUtil {
public:
    using StringList = std::shared_ptr<std::vector<std::shared_ptr<std::string>>>;

    // append: write-only, created when missing, positioned at the end. Otherwise
    // read-write and created when missing (create), or read-only. -1 on failure.
    static int openFile(const char* path, bool create, bool append);
    // Opens a local file that must be a regular file, with `flags` plus O_CLOEXEC. The open
    // itself never waits: a FIFO (or a device or socket) planted at a known name is refused
    // at once instead of blocking until a peer shows up, and the descriptor given back is
    // blocking again. -1 with errno set on failure (EINVAL for a file that is not regular).
    // Only system calls: a signal handler may call it.
    static int openRegularFile(const char* path, int flags, mode_t mode = 0600);
    // The whole content of a regular file (opened as openRegularFile does), at most
    // `maxBytes`; false with errno set otherwise (EFBIG when the file is larger).
    static bool readRegularFile(const char* path, std::string& out, size_t maxBytes = kMaxWholeFileBytes);
    static int closeFile(int fd);
    // Positional read; a short read (0 past the end) is not an error.
    static ssize_t readFile(int fd, char* buffer, int64_t offset, size_t length);
    static ssize_t writeFile(int fd, const char* data, size_t length);
    static ssize_t writeFile(int fd, const char* data, int64_t offset, size_t length);
    static int syncFile(int fd);

    static int rename(const char* from, const char* to);
    static int unlinkFile(const char* path);
    // Creates the hard link `to` for `from`.
    static int linkFile(const char* from, const char* to);
    // Removes a file, a link or an empty directory; true when something was removed.
    static bool deleteFile(const char* path);
    // One directory with bits 0755; no parents.
    static bool makeDir(const char* path);
    // True when something exists at the path; otherwise creates the directory and each
    // missing parent with `mode` less the umask. Folders already there are not changed.
    static bool mkdirIfNotExists(const char* path, uint32_t mode);
    // The same, giving the reason a folder could not be made (empty when the path is a folder).
    static std::error_code makeDirectories(const char* path, uint32_t mode);
    // Removes a directory tree without following links; 0 unless the top cannot be opened.
    static int removeDir(const char* path);

    static bool exist(const char* path);
    static bool checkFile(const char* path);
    static bool checkDir(const char* path);
    static bool isFolderWritable(const char* path);
    static bool checkExecutePermission(const char* path);
    static bool setExecutePermission(const char* path);
    static int64_t getFileSizeInByte(const char* path);
    static bool getFileSize(const char* path, uint64_t& size);
    static uint64_t fileDiskUsage(const char* path);

    static uint64_t getFolderSize(const char* path);
    static uint64_t directorySize(const char* path);
    static bool directorySize(const char* path, uint64_t& totalSize, int& fileCount);
    static uint64_t directoryDiskUsage(const char* path);
    // Names of the regular files and links directly in the directory.
    static StringList listFiles(const char* path);
    // Names of the regular files, links and subdirectories directly in the directory.
    static StringList listChildren(const char* path);
    // Depth-first search for a non-directory entry named `name`; null when none.
    static std::shared_ptr<std::string> findFileWithComponent(const std::shared_ptr<std::string>& dir,
                                                              const std::shared_ptr<std::string>& name);
    // Replaces every ${NAME} with the environment variable's value (unset: empty); values
    // are expanded in turn, up to kMaxExpansions substitutions in all.
    static std::shared_ptr<std::string> expandEnvironmentVariables(const std::shared_ptr<std::string>& text);

    static constexpr int kMaxExpansions = 64;
    // Configuration and description files are small; anything larger is refused.
    static constexpr size_t kMaxWholeFileBytes = 64 * 1024 * 1024;
};
