#include "wirax-store/core/metrics/WdoMetricsRollingFileLogger.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomFileUtil.h"
#include "wirax-base/core/WcomSecretMask.h"

namespace {

constexpr size_t kMaxMappingFileBytes = 1024 * 1024;
constexpr size_t kMaxCmdlineBytes = 4 * 1024 * 1024;
constexpr const char* kFileSuffix = ".metrics";
constexpr const char* kTempSuffix = ".tmp";
constexpr const char* kLockSuffix = ".lock";
constexpr const char* kHexDigits = "0123456789abcdef";

std::string errorText(int err) { return std::strerror(err); }

// Random bytes from the kernel's cryptographic source. Not from the TLS library: a writer
// may run while the process ends, after that library's state is gone.
bool randomBytes(unsigned char* out, size_t size) {
    while (size > 0) {
        const ssize_t n = ::getrandom(out, size, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        out += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The entry names of an open directory, other than "." and "..".
bool listNames(int dirFd, std::vector<std::string>& names, int& err) {
    const int copy = ::dup(dirFd);
    if (copy < 0) {
        err = errno;
        return false;
    }
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
        err = errno;
        ::close(copy);
        return false;
    }
    ::rewinddir(dir);
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(std::move(name));
        }
        errno = 0;
    }
    err = errno;
    ::closedir(dir);
    return err == 0;
}

// The local time now in `format`, and the milliseconds of the current second.
std::string localTimeNow(const char* format, int& millis) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    millis =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[64];
    const size_t n = std::strftime(text, sizeof text, format, &local);
    return std::string(text, n);
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool allDigits(const std::string& s, size_t from, size_t to) {
    return from < to && std::all_of(s.begin() + from, s.begin() + to, [](char c) { return c >= '0' && c <= '9'; });
}

// The process id in the name of a temporary snapshot file, ".<stem>.metrics.<pid>.<16 hex>.tmp",
// or ".<name>.metrics.<pid>.tmp" as earlier writers named theirs; 0 for any other name.
pid_t temporaryFileWriter(const std::string& name) {
    const std::string suffix = kFileSuffix;
    if (!name.starts_with(".") || !endsWith(name, kTempSuffix)) {
        return 0;
    }
    size_t end = name.size() - std::strlen(kTempSuffix);
    size_t dot = name.rfind('.', end - 1);
    if (dot == std::string::npos) {
        return 0;
    }
    if (end - dot - 1 == 16 && std::all_of(name.begin() + dot + 1, name.begin() + end,
                                           [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
        end = dot;
        dot = name.rfind('.', end - 1);
        if (dot == std::string::npos) {
            return 0;
        }
    }
    // The pid field, then ".metrics" after the leading dot.
    if (end - dot - 1 > 10 || !allDigits(name, dot + 1, end) || dot < 1 + suffix.size() ||
        name.compare(dot - suffix.size(), suffix.size(), suffix) != 0) {
        return 0;
    }
    const long long pid = std::stoll(name.substr(dot + 1, end - dot - 1));
    return pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

// How removeUnheld ended.
enum class Removal { Removed, Held, Gone, Refused, Failed };

// Removes `name` from the directory when it is this user's regular file (or, with
// `lockDirectory`, a token's empty lock directory) that no writer holds locked. It is locked
// for the removal itself: no writer can hold it at the moment it goes, and writers only ever
// lock files they have just created (a token's lock they find gone from its name they make
// again), so none holds it later. `expected`, when given, is the entry the caller decided on:
// another one in its place stays. `err` holds the reason of a failure.
Removal removeUnheld(int dirFd, const std::string& name, const struct stat* expected, bool lockDirectory, int& err) {
    err = 0;
    const int fd = ::openat(dirFd, name.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (lockDirectory ? O_DIRECTORY : 0));
    if (fd < 0) {
        err = errno;
        return err == ENOENT ? Removal::Gone : Removal::Failed;
    }
    struct stat opened {};
    Removal result = Removal::Refused;
    if (::fstat(fd, &opened) != 0) {
        err = errno;
        result = Removal::Failed;
    } else if ((lockDirectory ? !S_ISDIR(opened.st_mode) : !S_ISREG(opened.st_mode)) || opened.st_uid != ::geteuid() ||
               (expected != nullptr && (opened.st_dev != expected->st_dev || opened.st_ino != expected->st_ino))) {
        result = Removal::Refused;
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        err = errno;
        result = err == EWOULDBLOCK ? Removal::Held : Removal::Failed;
    } else if (::unlinkat(dirFd, name.c_str(), lockDirectory ? AT_REMOVEDIR : 0) != 0) {
        err = errno;
        result = err == ENOENT ? Removal::Gone : Removal::Failed;
    } else {
        result = Removal::Removed;
    }
    ::close(fd);
    return result;
}

// Removes the temporary snapshot file `name` when its writer is gone: it is this user's
// regular file named as writers name theirs, unchanged for longer than `maxAge` seconds, no
// process of its id is alive on this host, and no writer holds it locked. The lock settles
// the case of directories shared between hosts or process-id namespaces, where a live writer
// may carry the id of a process that is gone here.
void removeIfStaleTemporary(int dirFd, const std::string& name, const struct stat& st, int64_t maxAge) {
    const pid_t writer = temporaryFileWriter(name);
    if (writer == 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        static_cast<int64_t>(std::time(nullptr)) - static_cast<int64_t>(st.st_ctime) <= maxAge) {
        return;
    }
    if (::kill(writer, 0) == 0 || errno == EPERM) {
        return;  // alive, or another user's process
    }
    int err = 0;
    if (removeUnheld(dirFd, name, &st, false, err) == Removal::Removed) {
        LOG(INFO) << "Removed metrics temporary file of a writer that is gone -> " << name;
    }
}

// True when some writer holds the entry `name` (of status `st`) locked: a writer keeps an
// exclusive lock on the file it writes for as long as it has it open, and on its token's lock
// directory for as long as it lives. A file that cannot be opened or changed in the meantime
// counts as held; only one gone counts as free.
bool heldByAWriter(int dirFd, const std::string& name, const struct stat& st) {
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno != ENOENT;
    }
    struct stat opened {};
    const bool held = ::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino ||
                      ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// Held while a writer of a rolling-file directory decides which files are whose, deletes
// the ones past its count, cuts back the cut lines of writers that are gone and creates its
// next file. A holder keeps it for moments only; a writer that cannot have it within a few
// seconds (the holder stopped) deletes and changes nothing that is not its own, and goes on
// writing its own lines.
//
// A writer that waits for the lock says so with a read lock on the directory's first byte
// (a lock of its own open directory, apart from the directory lock itself), and a writer that
// finds another one waiting waits its turn too rather than take the lock at once: a writer
// that takes the lock again moments after letting it go would otherwise win every time over
// one that tries once a millisecond, and the waiter would never have it.
class DirectoryLock {
public:
    explicit DirectoryLock(int dirFd) {
        if (dirFd < 0) {
            return;  // nothing to write in, nothing to guard
        }
        if (!othersWait(dirFd) && ::flock(dirFd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = dirFd;
            return;
        }
        const bool announced = markWaiting(dirFd, F_RDLCK);
        constexpr int kAttempts = 2000;
        int err = EWOULDBLOCK;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (::flock(dirFd, LOCK_EX | LOCK_NB) == 0) {
                fd_ = dirFd;
                break;
            }
            err = errno;
            if (err != EWOULDBLOCK && err != EINTR) {
                break;
            }
        }
        if (announced) {
            markWaiting(dirFd, F_UNLCK);
        }
        if (fd_ < 0) {
            LOG(ERROR) << "Metrics directory not locked, old rolling files stay: " << errorText(err);
        }
    }
    ~DirectoryLock() {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
        }
    }
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    bool held() const { return fd_ >= 0; }

private:
    static bool markWaiting(int dirFd, short type) {
        struct flock mark {};
        mark.l_type = type;
        mark.l_whence = SEEK_SET;
        mark.l_start = 0;
        mark.l_len = 1;
        return ::fcntl(dirFd, F_OFD_SETLK, &mark) == 0;
    }
    // Whether another writer (another open directory) waits for the lock.
    static bool othersWait(int dirFd) {
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = 0;
        probe.l_len = 1;
        return ::fcntl(dirFd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    }

    int fd_ = -1;
};

constexpr size_t kWriterTokenLength = 8;

bool isWriterToken(const std::string& text) {
    return text.size() == kWriterTokenLength && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// The writer token in the name of a rolling file of process `pid`:
// "<prefix>_<8 digits>_<6 digits>_<1 to 3 digits>_<pid>.metrics" (a lone writer's, token "")
// or "<prefix>_<8 digits>_<6 digits>_<1 to 3 digits>_<8 hex>_<pid>.metrics". False for any
// other name.
bool rollingFileToken(const std::string& name, const std::string& prefix, const std::string& pid, std::string& token) {
    const std::string head = prefix + "_";
    const std::string tail = "_" + pid + kFileSuffix;
    if (name.size() <= head.size() + tail.size() || !name.starts_with(head) || !endsWith(name, tail)) {
        return false;
    }
    const std::string middle = name.substr(head.size(), name.size() - head.size() - tail.size());
    std::vector<std::string> fields;
    std::istringstream in(middle);
    for (std::string field; std::getline(in, field, '_');) {
        fields.push_back(field);
    }
    if (middle.back() == '_' || (fields.size() != 3 && fields.size() != 4) || fields[0].size() != 8 ||
        !allDigits(fields[0], 0, 8) || fields[1].size() != 6 || !allDigits(fields[1], 0, 6) || fields[2].size() > 3 ||
        !allDigits(fields[2], 0, fields[2].size())) {
        return false;
    }
    token.clear();
    if (fields.size() == 4) {
        if (!isWriterToken(fields[3])) {
            return false;
        }
        token = fields[3];
    }
    return true;
}

// The same for a rolling file of any process id.
bool rollingFileOfAnyWriter(const std::string& name, const std::string& prefix, std::string& token) {
    if (!endsWith(name, kFileSuffix)) {
        return false;
    }
    const size_t end = name.size() - std::strlen(kFileSuffix);
    const size_t underscore = name.rfind('_', end);
    if (underscore == std::string::npos || end - underscore - 1 > 10 || !allDigits(name, underscore + 1, end)) {
        return false;
    }
    return rollingFileToken(name, prefix, name.substr(underscore + 1, end - underscore - 1), token);
}

// The lock a writer holds for its whole life, which makes its token its own: an empty
// directory "." + prefix + "_" + pid + ".lock" for a lone writer (token ""), else
// "." + prefix + "_" + token + "_" + pid + ".lock". Readers of the rolling files never meet it
// among them: a hidden name, and not a file.
std::string tokenLockName(const std::string& prefix, const std::string& token, const std::string& pid) {
    return "." + prefix + "_" + (token.empty() ? std::string() : token + "_") + pid + kLockSuffix;
}

// The writer token in the name of a token lock of process `pid` (of any process when `pid`
// is empty); false for any other name.
bool tokenLockToken(const std::string& name, const std::string& prefix, const std::string& pid, std::string& token) {
    const std::string head = "." + prefix + "_";
    if (!name.starts_with(head) || !endsWith(name, kLockSuffix)) {
        return false;
    }
    std::string middle = name.substr(head.size(), name.size() - head.size() - std::strlen(kLockSuffix));
    std::string tail = middle;
    token.clear();
    if (middle.size() > kWriterTokenLength + 1 && middle[kWriterTokenLength] == '_') {
        token = middle.substr(0, kWriterTokenLength);
        tail = middle.substr(kWriterTokenLength + 1);
        if (!isWriterToken(token)) {
            return false;
        }
    }
    return pid.empty() ? (tail.size() <= 10 && allDigits(tail, 0, tail.size())) : tail == pid;
}

struct RollingFile {
    std::string name;
    std::string token;
    struct stat st;
};

// What a writer finds in its directory: the rolling files (this user's regular files) and
// the token locks (this user's directories) of process `pid`, and the tokens that a writer
// other than the caller holds (its token lock or one of its rolling files locked). The files of token
// `own` are not probed (they are the caller's). A file gone before it is read was another
// writer's to delete and is left out.
struct RollingListing {
    std::vector<RollingFile> files;
    std::vector<RollingFile> locks;
    std::set<std::string> live;
};

bool listRollingFiles(int dirFd, const std::string& prefix, const std::string& pid, const std::string* own,
                      RollingListing& out, std::string& error) {
    std::vector<std::string> names;
    int err = 0;
    if (!listNames(dirFd, names, err)) {
        error = errorText(err);
        return false;
    }
    for (auto& name : names) {
        std::string token;
        const bool isLock = tokenLockToken(name, prefix, pid, token);
        if (!isLock && !rollingFileToken(name, prefix, pid, token)) {
            continue;
        }
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            err = errno;
            if (err == ENOENT) {
                continue;
            }
            error = name + ": " + errorText(err);
            return false;
        }
        if ((isLock ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) || st.st_uid != ::geteuid()) {
            // A token lock that is not this user's directory cannot be taken: its token is
            // nobody's to use, and the files of that token nobody's to roll.
            if (isLock) {
                out.live.insert(token);
            }
            continue;
        }
        if ((own == nullptr || token != *own) && out.live.count(token) == 0 && heldByAWriter(dirFd, name, st)) {
            out.live.insert(token);
        }
        (isLock ? out.locks : out.files).push_back({std::move(name), std::move(token), st});
    }
    return true;
}

// How taking a token's lock ended.
enum class TokenLock { Taken, Held, Failed };

// Takes the lock of a token: its directory made when missing, opened without following a
// link and locked without waiting. Taken only when the directory locked is still the one at
// the name (a writer may have removed it in the meantime, a new one standing there since).
TokenLock takeTokenLock(int dirFd, const std::string& name, int& fd, int& err) {
    fd = -1;
    err = 0;
    constexpr int kAttempts = 8;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (::mkdirat(dirFd, name.c_str(), 0700) != 0 && errno != EEXIST) {
            err = errno;
            return TokenLock::Failed;
        }
        const int lock = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (lock < 0) {
            err = errno;
            if (err == ENOENT) {
                continue;  // removed since it was made
            }
            return err == ELOOP || err == ENOTDIR ? TokenLock::Held : TokenLock::Failed;
        }
        struct stat opened {};
        struct stat atName {};
        if (::fstat(lock, &opened) != 0 || opened.st_uid != ::geteuid()) {
            ::close(lock);
            return TokenLock::Held;  // not this user's: that token is not to be had
        }
        if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
            err = errno;
            ::close(lock);
            return err == EWOULDBLOCK ? TokenLock::Held : TokenLock::Failed;
        }
        if (::fstatat(dirFd, name.c_str(), &atName, AT_SYMLINK_NOFOLLOW) == 0 && atName.st_dev == opened.st_dev &&
            atName.st_ino == opened.st_ino) {
            fd = lock;
            return TokenLock::Taken;
        }
        ::close(lock);
    }
    err = EAGAIN;
    return TokenLock::Failed;
}

// A writer killed in the middle of a line leaves it cut: the file is cut back to its last
// whole line, or removed when it holds none (no snapshot at all). Only a file no writer holds
// is touched, and its modification time is kept, so it keeps its place among the files
// rolled by age.
void keepWholeLinesOnly(int dirFd, const RollingFile& file) {
    if (file.st.st_size == 0) {
        return;
    }
    const int fd = ::openat(dirFd, file.name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid() ||
        opened.st_dev != file.st.st_dev || opened.st_ino != file.st.st_ino || opened.st_size == 0 ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    char last = 0;
    if (::pread(fd, &last, 1, opened.st_size - 1) != 1 || last == '\n') {
        ::close(fd);
        return;  // whole lines only, or unreadable: left as it is
    }
    // The last line feed, read backwards a block at a time; none: no whole line.
    constexpr off_t kBlock = 65536;
    std::vector<char> buffer(kBlock);
    off_t keep = 0;
    for (off_t end = opened.st_size; end > 0 && keep == 0;) {
        const off_t from = end > kBlock ? end - kBlock : 0;
        if (::pread(fd, buffer.data(), static_cast<size_t>(end - from), from) != end - from) {
            ::close(fd);
            return;
        }
        for (off_t i = end - from; i > 0; --i) {
            if (buffer[i - 1] == '\n') {
                keep = from + i;
                break;
            }
        }
        end = from;
    }
    if (keep <= 0) {
        if (::unlinkat(dirFd, file.name.c_str(), 0) == 0) {
            LOG(INFO) << "Removed metrics file holding no whole line -> " << file.name;
        }
    } else if (::ftruncate(fd, keep) == 0) {
        const struct timespec times[2] = {opened.st_atim, opened.st_mtim};
        ::futimens(fd, times);
        LOG(INFO) << "Cut line removed from the end of metrics file -> " << file.name;
    } else {
        const int err = errno;
        LOG(ERROR) << "Error cutting back metrics file: " << file.name << " with error: " << errorText(err);
    }
    ::close(fd);
}

}  // namespace

WdoMetricsRollingFileLogger::WdoMetricsRollingFileLogger(std::string metricsDirectory, std::string prefix,
                                                         uint64_t maxFileSize, int32_t maxFileCount,
                                                         std::string mappingDirectory, int64_t maxDirectoryAge,
                                                         bool pidEnable, bool pidAppendEnable)
    : metricsDirectory_(std::move(metricsDirectory)),
      prefix_(std::move(prefix)),
      maxFileSize_(maxFileSize),
      maxFileCount_(maxFileCount),
      maxDirectoryAge_(maxDirectoryAge),
      mappingDirectory_(std::move(mappingDirectory)),
      pidEnable_(pidEnable),
      pidAppendEnable_(pidAppendEnable) {}

WdoMetricsRollingFileLogger::~WdoMetricsRollingFileLogger() {
    closeFile();
    releaseTokenLock();
    closeDumpDirectory();
}

bool WdoMetricsRollingFileLogger::isSafeName(const std::string& name) {
    if (name.empty() || name == "." || name.find("..") != std::string::npos || name.find('/') != std::string::npos) {
        return false;
    }
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

std::string WdoMetricsRollingFileLogger::currentDateTime() {
    int millis = 0;
    const std::string text = localTimeNow("%Y-%m-%d %H:%M:%S", millis);
    char ms[8];
    std::snprintf(ms, sizeof ms, ".%03d", millis);
    return text + ms;
}

std::string WdoMetricsRollingFileLogger::getProcessCmdline(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/cmdline";
    std::string text;
    if (!WcomFileUtil::readRegularFile(path.c_str(), text, kMaxCmdlineBytes)) {
        LOG(ERROR) << "Error while read " << path;
        return "";
    }
    // Line by line, each line followed by a line feed.
    if (!text.empty() && text.back() != '\n') {
        text += '\n';
    }
    std::replace(text.begin(), text.end(), '\0', ',');
    return text;
}

void WdoMetricsRollingFileLogger::loadMappingFile() {
    const std::string path = mappingDirectory_ + "/" + kMappingFileName;
    mappingInfos_.clear();
    std::string text;
    if (!WcomFileUtil::readRegularFile(path.c_str(), text, kMaxMappingFileBytes)) {
        const int err = errno;
        if (err != ENOENT) {
            LOG(ERROR) << "Error while parsing file: " << path << " with error: " << errorText(err);
        }
        return;
    }
    std::vector<MappingInfo> entries;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        bool valid = !line.empty() && std::count(line.begin(), line.end(), '/') >= 3 && line.back() != '/';
        MappingInfo info;
        if (valid) {
            const size_t first = line.find('/');
            const size_t second = line.find('/', first + 1);
            const size_t third = line.find('/', second + 1);
            info.type = line.substr(0, first);
            info.service = line.substr(first + 1, second - first - 1);
            info.component = line.substr(second + 1, third - second - 1);
            info.processname = line.substr(line.rfind('/') + 1);
            // The service names a directory, and a server's component a file in it.
            if (info.type == "server" || info.type == "task") {
                valid = isSafeName(info.service) && (info.type != "server" || isSafeName(info.component));
            }
        }
        if (!valid) {
            LOG(ERROR) << "Skip while parsing file: " << path << " with line: " << line;
            return;
        }
        entries.push_back(std::move(info));
    }
    mappingInfos_ = std::move(entries);
}

bool WdoMetricsRollingFileLogger::resolveLayout() {
    const std::string pid = std::to_string(::getpid());
    dumpSubdirectory_.clear();
    fixedFileName_.clear();
    if (pidAppendEnable_) {
        dumpSubdirectory_ = pid;
    } else if (mappingInfos_.empty()) {
        LOG(INFO) << "Metrics MappingFile not found or empty:" << kMappingFileName;
        return false;
    } else {
        const std::string cmdline = getProcessCmdline(::getpid());
        MappingInfo matched;
        if (!cmdline.empty()) {
            for (const auto& info : mappingInfos_) {
                if (cmdline.find(info.processname) != std::string::npos) {
                    matched = info;
                    break;
                }
            }
        }
        // The command line itself may carry credentials, so only the entry is logged.
        LOG(INFO) << "Get mappingInfo from cmdline, mappingInfo.type:" << matched.type
                  << ",mappingInfo.service:" << matched.service << ",mappingInfo.component:" << matched.component
                  << ",mappingInfo.processname:" << matched.processname;
        if (matched.type == "server") {
            dumpSubdirectory_ = matched.service;
            fixedFileName_ = matched.component + kFileSuffix;
        } else if (matched.type == "task") {
            std::string value;
            if (WcomSecretMask::isSecretKey(matched.component)) {
                LOG(ERROR) << "Metrics file name may not come from the credential variable " << matched.component;
            } else if (const char* env = std::getenv(matched.component.c_str()); env != nullptr) {
                value = env;
            }
            LOG(INFO) << "Load env:" << matched.component << " with value:" << value;
            if (!value.empty() && !isSafeName(value)) {
                LOG(ERROR) << "Metrics file name from " << matched.component
                           << " is not a plain file name, the process id names the file";
                value.clear();
            }
            dumpSubdirectory_ = matched.service;
            fixedFileName_ = (value.empty() ? pid : value) + kFileSuffix;
        } else if (pidEnable_) {
            fixedFileName_ = pid + kFileSuffix;
        } else {
            LOG(INFO) << "Get mappingInfo from cmdline result is not valid, so will skip dump metrics";
            return false;
        }
    }
    dumpDirectory_ = dumpSubdirectory_.empty() ? metricsDirectory_ : metricsDirectory_ + "/" + dumpSubdirectory_;
    fixedFilePath_ = fixedFileName_.empty() ? std::string() : dumpDirectory_ + "/" + fixedFileName_;
    return true;
}

bool WdoMetricsRollingFileLogger::init() {
    loadMappingFile();
    if (maxFileSize_ == 0 || maxFileCount_ <= 0 || !isSafeName(prefix_) || metricsDirectory_.empty()) {
        LOG(ERROR) << "Metrics files refused: maximum file size " << maxFileSize_ << ", maximum file count "
                   << maxFileCount_ << ", prefix \"" << prefix_ << "\", directory \"" << metricsDirectory_
                   << "\" (sizes and counts must be positive, the prefix a plain file name)";
        return false;
    }
    if (!resolveLayout() || !createDirectories()) {
        return false;
    }
    if (!pidAppendEnable_) {
        return openNewLogFile();
    }
    if (!chooseWriterToken()) {
        closeFile();
        return false;
    }
    // Taking over the names of a writer that is gone: a line it was killed in the middle of
    // is cut back before this writer's lines join its files.
    DirectoryLock lock(dumpDirFd_);
    if (lock.held()) {
        rolloverFiles(false);
    }
    return openNewLogFile();
}

bool WdoMetricsRollingFileLogger::holdsTokenLock() const {
    if (tokenLockFd_ < 0 || dumpDirFd_ < 0) {
        return false;
    }
    struct stat held {};
    struct stat atName {};
    return ::fstat(tokenLockFd_, &held) == 0 &&
           ::fstatat(dumpDirFd_, tokenLockName_.c_str(), &atName, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == atName.st_dev && held.st_ino == atName.st_ino;
}

void WdoMetricsRollingFileLogger::releaseTokenLock() {
    if (tokenLockFd_ < 0) {
        return;
    }
    // Removed while still locked: a writer that opened it meanwhile finds, once it has the
    // lock, that the name is no longer this lock's, and makes a new one.
    if (holdsTokenLock()) {
        ::unlinkat(dumpDirFd_, tokenLockName_.c_str(), AT_REMOVEDIR);
    }
    ::close(tokenLockFd_);
    tokenLockFd_ = -1;
    tokenLockName_.clear();
}

// Writers that share a process id (two loggers of one process, or processes of containers
// that share the metrics directory) share its directory; the token in their file names tells
// their files apart. A token is a writer's while it holds the token's lock, which
// it does from the moment it takes the token until it leaves, so no other writer ever takes
// it, between two files of its writer or at any other time. A writer keeps the token it had,
// unless another writer holds it now; the first writer takes the plain names of a lone writer
// (token ""), as does one that comes after a lone writer that is gone; any other draws a
// token no file here carries.
bool WdoMetricsRollingFileLogger::chooseWriterToken() {
    if (tokenChosen_ && holdsTokenLock()) {
        return true;
    }
    // The lock held, if any, is in a directory that is no longer this writer's.
    if (tokenLockFd_ >= 0) {
        ::close(tokenLockFd_);
        tokenLockFd_ = -1;
        tokenLockName_.clear();
    }
    const std::string pid = std::to_string(::getpid());
    RollingListing found;
    std::string error;
    if (!listRollingFiles(dumpDirFd_, prefix_, pid, tokenChosen_ ? &writerToken_ : nullptr, found, error)) {
        LOG(ERROR) << "Error while reading metrics directory " << dumpDirectory_ << ": " << error;
        found = {};
    }
    std::set<std::string> taken = found.live;
    for (const auto& f : found.files) {
        taken.insert(f.token);
    }
    for (const auto& f : found.locks) {
        taken.insert(f.token);
    }
    // The writer's own token and the plain names first; random tokens are drawn only when
    // neither is free, so a writer that needs none never asks for random bytes.
    std::vector<std::string> candidates;
    if (tokenChosen_) {
        candidates.push_back(writerToken_);
    }
    if (!tokenChosen_ || !writerToken_.empty()) {
        candidates.push_back("");
    }
    constexpr int kDraws = 16;
    const size_t fixed = candidates.size();
    for (size_t next = 0;; ++next) {
        if (next == candidates.size()) {
            if (next >= fixed + kDraws) {
                break;
            }
            unsigned char random[kWriterTokenLength / 2];
            if (!randomBytes(random, sizeof random)) {
                break;
            }
            std::string drawn;
            for (unsigned char b : random) {
                drawn += kHexDigits[b >> 4];
                drawn += kHexDigits[b & 0x0F];
            }
            if (taken.count(drawn) != 0) {
                // A draw that is taken still counts against the bound.
                candidates.push_back({});
                continue;
            }
            candidates.push_back(std::move(drawn));
        }
        const std::string token = candidates[next];
        if (next >= fixed && token.empty()) {
            continue;
        }
        if (found.live.count(token) != 0) {
            continue;
        }
        const std::string name = tokenLockName(prefix_, token, pid);
        int fd = -1;
        int err = 0;
        const TokenLock result = takeTokenLock(dumpDirFd_, name, fd, err);
        if (result == TokenLock::Taken) {
            tokenLockFd_ = fd;
            tokenLockName_ = name;
            writerToken_ = token;
            tokenChosen_ = true;
            return true;
        }
        if (result == TokenLock::Failed) {
            LOG(ERROR) << "Error opening metrics file in " << dumpDirectory_ << ": token lock " << name
                       << " with error: " << errorText(err);
            return false;
        }
    }
    LOG(ERROR) << "Error opening metrics file in " << dumpDirectory_ << " (no name token of its own for this writer)";
    return false;
}

bool WdoMetricsRollingFileLogger::createDirectories() {
    if (!WcomFileUtil::exist(metricsDirectory_.c_str())) {
        // Only the process-id folders' layout makes the folder; the single-file layouts
        // write into one that is there. Either way a folder that cannot be used is an error
        // with its reason: the command goes on without metrics files.
        if (!pidAppendEnable_) {
            struct stat st {};
            const int err = ::stat(metricsDirectory_.c_str(), &st) != 0 ? errno : ENOTDIR;
            LOG(ERROR) << "Metrics directory " << metricsDirectory_ << " cannot be used: " << errorText(err)
                       << ", no metrics files";
            return false;
        }
        if (const std::error_code failed = WcomFileUtil::makeDirectories(metricsDirectory_.c_str(), 0755)) {
            LOG(ERROR) << "Create metricsDirectory " << metricsDirectory_ << " failed: " << errorText(failed.value())
                       << ", no metrics files";
            return false;
        }
        LOG(INFO) << "Create metricsDirectory " << metricsDirectory_ << " successfully with pidAppend enable";
    }
    if (!dumpSubdirectory_.empty()) {
        const int top = ::open(metricsDirectory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (top < 0) {
            const int err = errno;
            LOG(ERROR) << "Error while create MetricsFileDump directory " << dumpDirectory_ << ": cannot open "
                       << metricsDirectory_ << ": " << errorText(err);
        } else {
            const int rc = ::mkdirat(top, dumpSubdirectory_.c_str(), 0755);
            const int err = errno;
            ::close(top);
            if (rc != 0 && err != EEXIST) {
                LOG(ERROR) << "Create metricsDirectory subPath " << dumpDirectory_ << " failed: " << errorText(err)
                           << ", no metrics files";
                return false;
            }
            if (rc == 0) {
                LOG(INFO) << "Create metricsDirectory subPath " << dumpDirectory_ << " successfully";
            }
        }
    }
    return openDumpDirectory();
}

// Pins the dump directory: a link in its place, or a directory of another user, is refused,
// so no later file operation can be steered elsewhere.
bool WdoMetricsRollingFileLogger::openDumpDirectory() {
    closeDumpDirectory();
    int fd = ::open(metricsDirectory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int err = errno;
    if (fd >= 0 && !dumpSubdirectory_.empty()) {
        const int sub = ::openat(fd, dumpSubdirectory_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        err = errno;
        ::close(fd);
        fd = sub;
    }
    if (fd < 0) {
        LOG(ERROR) << "Error opening metrics directory: " << dumpDirectory_ << " with error: " << errorText(err);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        LOG(ERROR) << "Metrics directory " << dumpDirectory_ << " is not owned by this user, no metrics files";
        ::close(fd);
        return false;
    }
    dumpDirFd_ = fd;
    {
        std::lock_guard<std::mutex> guard(liveMutex_);
        liveDirectory_ = {st.st_dev, st.st_ino};
    }
    return true;
}

std::string WdoMetricsRollingFileLogger::generateLogFilename() const {
    int millis = 0;
    const std::string stamp = localTimeNow("%Y%m%d_%H%M%S", millis);
    const std::string token = writerToken_.empty() ? std::string() : writerToken_ + "_";
    return prefix_ + "_" + stamp + "_" + std::to_string(millis) + "_" + token + std::to_string(::getpid()) +
           kFileSuffix;
}

// ".<stem>.metrics.<pid>.<16 hex>.tmp": every snapshot of every writer gets a name of its
// own, so writers that share the directory (and even the process id, in containers with
// process-id namespaces of their own) never take or replace each other's temporary files.
// The stem is cut where the whole name would pass the directory's name limit; the
// ".metrics.<pid>." part is kept whole, which is what the clean pass knows it by.
std::string WdoMetricsRollingFileLogger::snapshotTempName() const {
    unsigned char random[8];
    if (!randomBytes(random, sizeof random)) {
        return {};
    }
    std::string tail = std::string(kFileSuffix) + "." + std::to_string(::getpid()) + ".";
    for (unsigned char b : random) {
        tail += kHexDigits[b >> 4];
        tail += kHexDigits[b & 0x0F];
    }
    tail += kTempSuffix;
    std::string stem = fixedFileName_.substr(0, fixedFileName_.size() - std::strlen(kFileSuffix));
    const long limit = ::fpathconf(dumpDirFd_, _PC_NAME_MAX);
    const size_t most = static_cast<size_t>(limit > 0 ? limit : NAME_MAX);
    const size_t room = most > tail.size() + 1 ? most - tail.size() - 1 : 0;
    if (stem.size() > room) {
        size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) {
            --cut;  // not inside a UTF-8 sequence
        }
        stem.resize(cut);
    }
    return "." + stem + tail;
}

// What is at `name` in the dump directory may be replaced: nothing, or a regular file of
// this user. Anything else (a link, a FIFO, another user's file) is left alone.
bool WdoMetricsRollingFileLogger::replaceable(const std::string& name, bool& existed) const {
    existed = false;
    struct stat st {};
    if (::fstatat(dumpDirFd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT;
    }
    existed = true;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        errno = EPERM;
        return false;
    }
    return true;
}

bool WdoMetricsRollingFileLogger::openNewLogFile() {
    closeFile();
    if (!pidAppendEnable_) {
        // The single file is never opened in place: every snapshot replaces it whole
        // (writeSnapshotFile), so a reader always finds the previous snapshot or the new one.
        // Here only its place is checked.
        currentFileName_ = fixedFileName_;
        currentFilePath_ = dumpDirectory_ + "/" + currentFileName_;
        bool existed = false;
        if (dumpDirFd_ < 0 || !replaceable(currentFileName_, existed)) {
            const int err = dumpDirFd_ < 0 ? EBADF : errno;
            LOG(ERROR) << "Error opening metrics file: " << currentFilePath_ << " ("
                       << (existed ? "something other than this user's regular file is in its place" : errorText(err))
                       << ")";
            return false;
        }
        return true;
    }
    // Each rolled file gets a name of its own: when the name of this millisecond is taken
    // (a file opened in the same millisecond, or anything planted there), the next
    // millisecond's name is tried. O_EXCL: an existing file is never reused or replaced.
    if (betweenFilesHook_) {
        betweenFilesHook_();
    }
    constexpr int kMaxAttempts = 2000;
    int err = 0;
    for (int attempt = 0; dumpDirFd_ >= 0 && attempt < kMaxAttempts; ++attempt) {
        currentFileName_ = generateLogFilename();
        currentFilePath_ = dumpDirectory_ + "/" + currentFileName_;
        fd_ = ::openat(dumpDirFd_, currentFileName_.c_str(),
                       O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd_ >= 0) {
            // Held as long as the file is open: no writer deletes or changes it meanwhile.
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
            position_ = 0;
            return true;
        }
        err = errno;
        if (err != EEXIST) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    LOG(ERROR) << "Error opening metrics file: " << currentFilePath_ << " ("
               << (dumpDirFd_ < 0 ? std::string("no metrics directory") : errorText(err)) << ")";
    return false;
}

// Run with the directory lock held. This writer's own rolling files, and those of writers of
// this process id that are gone (neither their token's lock nor a file of theirs held),
// count against this writer's limit: with `deletePastCount`, the oldest beyond it go; the files
// that stay are cut back to whole lines. The files of a writer still there are that
// writer's to roll; a file some writer holds is never deleted or changed, whatever its name.
void WdoMetricsRollingFileLogger::rolloverFiles(bool deletePastCount) {
    RollingListing found;
    std::string error;
    if (!listRollingFiles(dumpDirFd_, prefix_, std::to_string(::getpid()), &writerToken_, found, error)) {
        LOG(ERROR) << "Error while rolloverFiles: " << error;
        return;
    }
    std::vector<RollingFile> files;
    for (auto& f : found.files) {
        if (f.token == writerToken_ || found.live.count(f.token) == 0) {
            files.push_back(std::move(f));
        }
    }
    std::sort(files.begin(), files.end(), [](const RollingFile& a, const RollingFile& b) {
        if (a.st.st_mtim.tv_sec != b.st.st_mtim.tv_sec) {
            return a.st.st_mtim.tv_sec < b.st.st_mtim.tv_sec;
        }
        if (a.st.st_mtim.tv_nsec != b.st.st_mtim.tv_nsec) {
            return a.st.st_mtim.tv_nsec < b.st.st_mtim.tv_nsec;
        }
        return a.name < b.name;
    });
    // The file opened next brings the count back to the maximum.
    const size_t keep = deletePastCount ? static_cast<size_t>(maxFileCount_) - 1 : files.size();
    size_t i = 0;
    for (; files.size() - i > keep; ++i) {
        int err = 0;
        if (removeUnheld(dumpDirFd_, files[i].name, &files[i].st, false, err) == Removal::Failed) {
            LOG(ERROR) << "Error while rolloverFiles: " << files[i].name << ": " << errorText(err);
            return;
        }
    }
    for (; i < files.size(); ++i) {
        keepWholeLinesOnly(dumpDirFd_, files[i]);
    }
    // The locks of tokens that nobody holds any more.
    for (const auto& lock : found.locks) {
        if (lock.token != writerToken_ && found.live.count(lock.token) == 0) {
            int err = 0;
            removeUnheld(dumpDirFd_, lock.name, &lock.st, true, err);
        }
    }
}

bool WdoMetricsRollingFileLogger::writeAll(int fd, const std::string& line, const char* path) {
    // A write that meets the file size limit raises SIGXFSZ, which ends the process unless
    // the signal is ignored: a line that would cross the limit is not written at all.
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const off_t at = (::fcntl(fd, F_GETFL) & O_APPEND) != 0 ? ::lseek(fd, 0, SEEK_END) : ::lseek(fd, 0, SEEK_CUR);
        if (at >= 0 && static_cast<rlim_t>(at) + line.size() > limit.rlim_cur) {
            LOG(ERROR) << "Error writing metrics file: " << path
                       << " with error: the line would pass the file size limit";
            return false;
        }
    }
    // The whole line in one write: a writer stopped or killed between two writes of one line
    // would leave it cut. A write that takes only part of it fails the line (the caller cuts
    // the part back).
    for (;;) {
        const ssize_t n = ::write(fd, line.data(), line.size());
        const int err = errno;
        if (n < 0 && err == EINTR) {
            continue;  // nothing written yet
        }
        if (n == static_cast<ssize_t>(line.size())) {
            return true;
        }
        LOG(ERROR) << "Error writing metrics file: " << path << " with error: "
                   << (n < 0 ? errorText(err)
                             : std::to_string(n) + " of the line's " + std::to_string(line.size()) + " bytes written");
        return false;
    }
}

bool WdoMetricsRollingFileLogger::writeLine(const std::string& text) {
    const std::string line = currentDateTime() + " " + text + "\n";
    if (writeAll(fd_, line, currentFilePath_.c_str())) {
        position_ += line.size();
        return true;
    }
    // A write cut short (a full disk, the file size limit) leaves part of a line: it is cut
    // back, so the file keeps whole lines only and the next snapshot goes to the same file.
    if (::ftruncate(fd_, static_cast<off_t>(position_)) != 0) {
        const int err = errno;
        LOG(ERROR) << "Error cutting back metrics file: " << currentFilePath_ << " with error: " << errorText(err);
        struct stat st {};
        const bool known = ::fstat(fd_, &st) == 0;
        closeFile();
        // A file without a single whole line is no snapshot at all: it goes, so it never
        // counts against the complete ones (without the directory lock, the next writer to
        // roll takes it).
        if (position_ == 0 && known) {
            DirectoryLock lock(dumpDirFd_);
            int ignored = 0;
            if (lock.held()) {
                removeUnheld(dumpDirFd_, currentFileName_, &st, false, ignored);
            }
        }
    }
    return false;
}

bool WdoMetricsRollingFileLogger::writeSnapshotFile(const std::string& text) {
    // O_EXCL: whatever already has the name (it can only be planted) is neither reused nor
    // removed; a fresh name is drawn instead.
    constexpr int kMaxAttempts = 4;
    std::string temp;
    int fd = -1;
    int err = 0;
    for (int attempt = 0; fd < 0 && attempt < kMaxAttempts; ++attempt) {
        temp = snapshotTempName();
        if (temp.empty()) {
            LOG(ERROR) << "Error opening metrics file: " << currentFilePath_
                       << " (no random name for its temporary file)";
            return false;
        }
        fd = ::openat(dumpDirFd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        err = errno;
        if (fd < 0 && err != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        LOG(ERROR) << "Error opening metrics file: " << dumpDirectory_ << "/" << temp << " (" << errorText(err) << ")";
        return false;
    }
    // Held while the file is written: the clean pass never takes a temporary file that a
    // writer still holds, whatever its process id means on this host.
    ::flock(fd, LOCK_EX | LOCK_NB);
    bool existed = false;
    const std::string line = currentDateTime() + " " + text + "\n";
    bool ok = writeAll(fd, line, currentFilePath_.c_str());
    if (::close(fd) != 0 && ok) {
        err = errno;
        LOG(ERROR) << "Error writing metrics file: " << currentFilePath_ << " with error: " << errorText(err);
        ok = false;
    }
    // The rename replaces the file in one step; until then readers keep the previous
    // snapshot, and a failed write leaves it as it was.
    if (ok && !replaceable(currentFileName_, existed)) {
        LOG(ERROR) << "Error opening metrics file: " << currentFilePath_
                   << " (something other than this user's regular file is in its place)";
        ok = false;
    }
    if (ok && ::renameat(dumpDirFd_, temp.c_str(), dumpDirFd_, currentFileName_.c_str()) != 0) {
        err = errno;
        LOG(ERROR) << "Error writing metrics file: " << currentFilePath_ << " with error: " << errorText(err);
        ok = false;
    }
    if (!ok) {
        ::unlinkat(dumpDirFd_, temp.c_str(), 0);
    }
    return ok;
}

// False when the file or its directory was removed, or the directory held is no longer the
// one at its path (removed and made again, or moved aside and another put in its place), and
// likewise the rolling file held open: writing on would go nowhere a reader looks. The
// single file may not exist before its first snapshot: there the directory is what must
// still be there. A path that cannot be looked at for another reason is written as before.
bool WdoMetricsRollingFileLogger::placeIsCurrent() const {
    if (currentFilePath_.empty() || dumpDirFd_ < 0) {
        return false;
    }
    struct stat atPath {};
    struct stat held {};
    // Followed: the metrics directory may be reached through a link (its own subdirectory
    // never is, as it is opened without following one).
    if (::stat(dumpDirectory_.c_str(), &atPath) != 0) {
        return errno != ENOENT && errno != ENOTDIR;
    }
    if (::fstat(dumpDirFd_, &held) != 0 || held.st_dev != atPath.st_dev || held.st_ino != atPath.st_ino) {
        return false;
    }
    if (!pidAppendEnable_) {
        return true;
    }
    if (::lstat(currentFilePath_.c_str(), &atPath) != 0) {
        return errno != ENOENT;
    }
    return fd_ < 0 || (::fstat(fd_, &held) == 0 && held.st_dev == atPath.st_dev && held.st_ino == atPath.st_ino);
}

void WdoMetricsRollingFileLogger::log(const std::string& snapshot) {
    const std::string text = WcomSecretMask::maskHeld(snapshot);  // a metrics file shows no held secret
    if (text.find('\n') != std::string::npos) {
        LOG(ERROR) << "Metrics snapshot holding a line feed skipped";
        return;
    }
    if (!placeIsCurrent()) {
        LOG(INFO) << "Metrics file " << currentFilePath_ << " not exist, will create new file";
        if (!init()) {
            return;
        }
    }
    if (pidAppendEnable_) {
        // The size check counts the text only: a file may end slightly beyond the limit.
        if (fd_ < 0 || (position_ > 0 && position_ + text.size() > maxFileSize_)) {
            // Closed first, so this writer's files are all looked at alike; its token stays
            // locked meanwhile.
            closeFile();
            DirectoryLock lock(dumpDirFd_);
            if (lock.held()) {
                rolloverFiles(true);
            }
            if (!openNewLogFile()) {
                return;
            }
        }
        writeLine(text);
        return;
    }
    // The single file holds the latest snapshot only.
    writeSnapshotFile(text);
}

void WdoMetricsRollingFileLogger::clean_old_directories() {
    if (maxDirectoryAge_ <= 0) {
        LOG(ERROR) << "Metrics directory clean refused: maximum age " << maxDirectoryAge_ << "s is not positive";
        return;
    }
    const int top = ::open(metricsDirectory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) {
        LOG(ERROR) << "Cannot open directory " << metricsDirectory_;
        return;
    }
    std::vector<std::string> names;
    int err = 0;
    if (!listNames(top, names, err)) {
        LOG(ERROR) << "Error while cleaning directory: " << errorText(err);
        ::close(top);
        return;
    }
    std::pair<dev_t, ino_t> live;
    {
        std::lock_guard<std::mutex> guard(liveMutex_);
        live = liveDirectory_;
    }
    const uid_t me = ::geteuid();
    for (const auto& name : names) {
        const std::string path = metricsDirectory_ + "/" + name;
        struct stat st {};
        if (::fstatat(top, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                LOG(ERROR) << "Directory not found, dirname: " << path;
            } else if (errno == EINVAL) {
                LOG(ERROR) << "Invalid parameter to stat, dirname: " << path;
            } else {
                LOG(ERROR) << "Unexpected error in stat, dirname: " << path;
            }
            continue;
        }
        // Of the files here (single files named after a process id) only the temporary files
        // of writers that are gone are the cleaner's.
        if (S_ISREG(st.st_mode)) {
            removeIfStaleTemporary(top, name, st, maxDirectoryAge_);
            continue;
        }
        // Links, FIFOs and other users' directories are not the cleaner's. The directory this
        // process writes its own files in, like any directory still written to, is never
        // removed, but a writer that is gone may have left a temporary file in it.
        if (!S_ISDIR(st.st_mode) || st.st_uid != me) {
            continue;
        }
        const bool ownDirectory = st.st_dev == live.first && st.st_ino == live.second;
        const int dir = ::openat(top, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat opened {};
        if (dir < 0 || ::fstat(dir, &opened) != 0 || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev) {
            LOG(ERROR) << "Failed to remove directory ->" << path << " result: changed while cleaning";
            if (dir >= 0) {
                ::close(dir);
            }
            continue;
        }
        // A file appended to changes its own status time, not its directory's: the age is
        // that of the latest change to the directory or to anything in it, so a directory
        // that some process still writes into is never stale.
        std::vector<std::string> files;
        listNames(dir, files, err);
        std::vector<std::pair<std::string, struct stat>> entries;
        int64_t newest = static_cast<int64_t>(opened.st_ctime);
        for (const auto& file : files) {
            struct stat fst {};
            if (::fstatat(dir, file.c_str(), &fst, AT_SYMLINK_NOFOLLOW) == 0) {
                newest = std::max(newest, static_cast<int64_t>(fst.st_ctime));
                entries.emplace_back(file, fst);
            }
        }
        const int64_t duration = static_cast<int64_t>(std::time(nullptr)) - newest;
        VLOG(99) << "Cleaner resolve directory: " << path << " duration: " << duration << "s";
        // A writer rolling its files in there right now holds the directory's lock: the
        // directory is not stale after all, and its files are that writer's to cut back.
        const bool locked = ::flock(dir, LOCK_EX | LOCK_NB) == 0;
        const bool stale = !ownDirectory && duration > maxDirectoryAge_ && locked;
        for (const auto& [file, fst] : entries) {
            std::string token;
            const bool lock = tokenLockToken(file, prefix_, "", token);
            if (stale && (endsWith(file, kFileSuffix) || lock)) {
                int ignored = 0;
                removeUnheld(dir, file, &fst, lock, ignored);
                continue;
            }
            removeIfStaleTemporary(dir, file, fst, maxDirectoryAge_);
            // The cut last line of a writer killed mid-line: in a directory of its own no
            // other writer ever rolls its files. A file some writer holds is left alone.
            if (locked && S_ISREG(fst.st_mode) && rollingFileOfAnyWriter(file, prefix_, token)) {
                keepWholeLinesOnly(dir, RollingFile{file, token, fst});
            }
        }
        ::close(dir);
        if (!stale) {
            continue;
        }
        if (::unlinkat(top, name.c_str(), AT_REMOVEDIR) != 0) {
            const int failure = errno;
            LOG(ERROR) << "Failed to remove directory ->" << path << " result: " << errorText(failure);
        } else {
            LOG(INFO) << "Removed metrics directory -> " << path << "( > " << maxDirectoryAge_ << "s )";
        }
    }
    ::close(top);
}

void WdoMetricsRollingFileLogger::closeFile() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void WdoMetricsRollingFileLogger::closeDumpDirectory() {
    if (dumpDirFd_ >= 0) {
        ::close(dumpDirFd_);
        dumpDirFd_ = -1;
    }
}
