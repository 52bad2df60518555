#include "wirax-store/core/metrics/WdoMetricsRollingFileLogger.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/file.h>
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
constexpr const char* kHexDigits = "0123456789abcdef";

std::string errorText(int err) { return std::strerror(err); }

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
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        if (::unlinkat(dirFd, name.c_str(), 0) == 0) {
            LOG(INFO) << "Removed metrics temporary file of a writer that is gone -> " << name;
        }
    }
    ::close(fd);
}

// True when some writer holds the regular file `name` (of status `st`) open: a writer keeps
// an exclusive lock on the file it writes for as long as it has it open. A file that cannot
// be opened or changed in the meantime counts as held; only one gone counts as free.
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

// Held while a writer of a rolling-file directory decides which files are whose, rolls them
// and creates and locks its next file, so no other writer sees a file between its creation
// and its lock. A holder keeps it for moments only; a writer that cannot have it within a
// few seconds (the holder stopped) goes on without it rather than stop writing metrics.
class DirectoryLock {
public:
    explicit DirectoryLock(int dirFd) {
        if (dirFd < 0) {
            return;  // nothing to write in, nothing to guard
        }
        constexpr int kAttempts = 2000;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            if (::flock(dirFd, LOCK_EX | LOCK_NB) == 0) {
                fd_ = dirFd;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        LOG(ERROR) << "Metrics directory not locked, rolling files go on without it: " << errorText(errno);
    }
    ~DirectoryLock() {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
        }
    }
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

private:
    int fd_ = -1;
};

constexpr size_t kWriterTokenLength = 8;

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
        if (fields[3].size() != kWriterTokenLength || !std::all_of(fields[3].begin(), fields[3].end(), [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
            })) {
            return false;
        }
        token = fields[3];
    }
    return true;
}

struct RollingFile {
    std::string name;
    std::string token;
    struct stat st;
};

// The rolling files of process `pid` in the directory that are this user's regular files, and
// the tokens of the writers that hold one of them open; the files of token `own` are not
// probed (they are the caller's). A file gone before it is read was another writer's to
// delete and is left out.
bool listRollingFiles(int dirFd, const std::string& prefix, const std::string& pid, const std::string* own,
                      std::vector<RollingFile>& files, std::set<std::string>& live, std::string& error) {
    std::vector<std::string> names;
    int err = 0;
    if (!listNames(dirFd, names, err)) {
        error = errorText(err);
        return false;
    }
    for (auto& name : names) {
        std::string token;
        if (!rollingFileToken(name, prefix, pid, token)) {
            continue;
        }
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                continue;
            }
            error = name + ": " + errorText(errno);
            return false;
        }
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            continue;
        }
        if ((own == nullptr || token != *own) && live.count(token) == 0 && heldByAWriter(dirFd, name, st)) {
            live.insert(token);
        }
        files.push_back({std::move(name), std::move(token), st});
    }
    return true;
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
        if (errno != ENOENT) {
            LOG(ERROR) << "Error while parsing file: " << path << " with error: " << errorText(errno);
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
    // Closed first: this writer's own lock must not make its token look taken.
    DirectoryLock lock(dumpDirFd_);
    closeFile();
    return chooseWriterToken() && openNewLogFile();
}

// Writers that share a process id (two loggers of one process, or processes of containers
// that share the metrics directory) share its directory; the token in their file names tells
// their files apart. A writer keeps the token it had, unless another writer holds it now; the
// first writer takes the plain names of a lone writer (token ""), as does one that comes
// after a lone writer that is gone; any other draws a token no file here carries.
bool WdoMetricsRollingFileLogger::chooseWriterToken() {
    std::vector<RollingFile> files;
    std::set<std::string> live;
    std::string error;
    if (listRollingFiles(dumpDirFd_, prefix_, std::to_string(::getpid()), nullptr, files, live, error)) {
        if (tokenChosen_ && live.count(writerToken_) == 0) {
            return true;
        }
        if (live.count("") == 0) {
            writerToken_.clear();
            tokenChosen_ = true;
            return true;
        }
    } else {
        LOG(ERROR) << "Error while reading metrics directory " << dumpDirectory_ << ": " << error;
    }
    std::set<std::string> taken;
    for (const auto& f : files) {
        taken.insert(f.token);
    }
    constexpr int kAttempts = 16;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        unsigned char random[kWriterTokenLength / 2];
        if (RAND_bytes(random, sizeof random) != 1) {
            break;
        }
        std::string token;
        for (unsigned char b : random) {
            token += kHexDigits[b >> 4];
            token += kHexDigits[b & 0x0F];
        }
        if (taken.count(token) == 0) {
            writerToken_ = std::move(token);
            tokenChosen_ = true;
            return true;
        }
    }
    LOG(ERROR) << "Error opening metrics file in " << dumpDirectory_ << " (no name token of its own for this writer)";
    return false;
}

bool WdoMetricsRollingFileLogger::createDirectories() {
    if (!WcomFileUtil::exist(metricsDirectory_.c_str())) {
        LOG(INFO) << "Metrics Filedump directory not found:" << metricsDirectory_;
        if (!pidAppendEnable_) {
            return false;
        }
        if (!WcomFileUtil::mkdirIfNotExists(metricsDirectory_.c_str(), 0755)) {
            LOG(INFO) << "Create metricsDirectory " << metricsDirectory_ << " failed with pidAppend enable";
            return false;
        }
        LOG(INFO) << "Create metricsDirectory " << metricsDirectory_ << " successfully with pidAppend enable";
    }
    if (!dumpSubdirectory_.empty()) {
        const int top = ::open(metricsDirectory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (top < 0) {
            LOG(ERROR) << "Error while create MetricsFileDump directory: " << errorText(errno);
        } else {
            const int rc = ::mkdirat(top, dumpSubdirectory_.c_str(), 0755);
            const int err = errno;
            ::close(top);
            if (rc != 0 && err != EEXIST) {
                LOG(INFO) << "Create metricsDirectory subPath " << dumpDirectory_ << " failed";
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
    if (fd >= 0 && !dumpSubdirectory_.empty()) {
        const int sub = ::openat(fd, dumpSubdirectory_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int err = errno;
        ::close(fd);
        fd = sub;
        errno = err;
    }
    if (fd < 0) {
        LOG(ERROR) << "Error opening metrics directory: " << dumpDirectory_ << " with error: " << errorText(errno);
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
    if (RAND_bytes(random, sizeof random) != 1) {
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
            LOG(ERROR) << "Error opening metrics file: " << currentFilePath_ << " ("
                       << (existed ? "something other than this user's regular file is in its place" : errorText(errno))
                       << ")";
            return false;
        }
        return true;
    }
    // Each rolled file gets a name of its own: when the name of this millisecond is taken
    // (a file opened in the same millisecond, or anything planted there), the next
    // millisecond's name is tried. O_EXCL: an existing file is never reused or replaced.
    constexpr int kMaxAttempts = 2000;
    for (int attempt = 0; dumpDirFd_ >= 0 && attempt < kMaxAttempts; ++attempt) {
        currentFileName_ = generateLogFilename();
        currentFilePath_ = dumpDirectory_ + "/" + currentFileName_;
        fd_ = ::openat(dumpDirFd_, currentFileName_.c_str(),
                       O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd_ >= 0) {
            // Held as long as the file is open: other writers of the directory never take it.
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
            position_ = 0;
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    LOG(ERROR) << "Error opening metrics file: " << currentFilePath_ << " ("
               << (dumpDirFd_ < 0 ? std::string("no metrics directory") : errorText(errno)) << ")";
    return false;
}

void WdoMetricsRollingFileLogger::rolloverFiles() {
    // This writer's own rolling files, and those of writers of this process id that are gone
    // (no file of theirs held open), which count against this writer's limit; the files of a
    // writer still there are that writer's to roll.
    std::vector<RollingFile> listed;
    std::set<std::string> live;
    std::string error;
    if (!listRollingFiles(dumpDirFd_, prefix_, std::to_string(::getpid()), &writerToken_, listed, live, error)) {
        LOG(ERROR) << "Error while rolloverFiles: " << error;
        return;
    }
    std::vector<RollingFile> files;
    for (auto& f : listed) {
        if (f.token == writerToken_ || live.count(f.token) == 0) {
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
    size_t keep = static_cast<size_t>(maxFileCount_) - 1;
    for (size_t i = 0; files.size() - i > keep; ++i) {
        // Another writer's file is looked at again: one opened since is never deleted.
        if (files[i].token != writerToken_ && heldByAWriter(dumpDirFd_, files[i].name, files[i].st)) {
            continue;
        }
        if (::unlinkat(dumpDirFd_, files[i].name.c_str(), 0) != 0 && errno != ENOENT) {
            LOG(ERROR) << "Error while rolloverFiles: " << files[i].name << ": " << errorText(errno);
            return;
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
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            LOG(ERROR) << "Error writing metrics file: " << path
                       << " with error: " << (n < 0 ? errorText(errno) : std::string("nothing written"));
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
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
        LOG(ERROR) << "Error cutting back metrics file: " << currentFilePath_ << " with error: " << errorText(errno);
        closeFile();
        // A file without a single whole line is no snapshot at all: it goes, so it never
        // counts against the complete ones.
        bool existed = false;
        if (position_ == 0 && replaceable(currentFileName_, existed) && existed) {
            ::unlinkat(dumpDirFd_, currentFileName_.c_str(), 0);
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
    for (int attempt = 0; fd < 0 && attempt < kMaxAttempts; ++attempt) {
        temp = snapshotTempName();
        if (temp.empty()) {
            LOG(ERROR) << "Error opening metrics file: " << currentFilePath_
                       << " (no random name for its temporary file)";
            return false;
        }
        fd = ::openat(dumpDirFd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        LOG(ERROR) << "Error opening metrics file: " << dumpDirectory_ << "/" << temp << " (" << errorText(errno)
                   << ")";
        return false;
    }
    // Held while the file is written: the clean pass never takes a temporary file that a
    // writer still holds, whatever its process id means on this host.
    ::flock(fd, LOCK_EX | LOCK_NB);
    bool existed = false;
    const std::string line = currentDateTime() + " " + text + "\n";
    bool ok = writeAll(fd, line, currentFilePath_.c_str());
    if (::close(fd) != 0 && ok) {
        LOG(ERROR) << "Error writing metrics file: " << currentFilePath_ << " with error: " << errorText(errno);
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
        LOG(ERROR) << "Error writing metrics file: " << currentFilePath_ << " with error: " << errorText(errno);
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

void WdoMetricsRollingFileLogger::log(const std::string& text) {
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
            DirectoryLock lock(dumpDirFd_);
            rolloverFiles();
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
        const bool stale = !ownDirectory && duration > maxDirectoryAge_;
        for (const auto& [file, fst] : entries) {
            if (stale && endsWith(file, kFileSuffix) && S_ISREG(fst.st_mode) && fst.st_uid == me &&
                !heldByAWriter(dir, file, fst)) {
                ::unlinkat(dir, file.c_str(), 0);
            } else {
                removeIfStaleTemporary(dir, file, fst, maxDirectoryAge_);
            }
        }
        ::close(dir);
        if (!stale) {
            continue;
        }
        if (::unlinkat(top, name.c_str(), AT_REMOVEDIR) != 0) {
            LOG(ERROR) << "Failed to remove directory ->" << path << " result: " << errorText(errno);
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
