#include "wirax-base/core/WcomUtil.h"

#include <sys/syscall.h>
#include <unistd.h>

pid_t WcomUtil::getTid() {
    thread_local pid_t tid = 0;
    if (tid == 0) {
        tid = static_cast<pid_t>(::syscall(SYS_gettid));
    }
    return tid;
}

void WcomUtil::pathToLegalPath(std::string& path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
}

std::shared_ptr<std::string> WcomUtil::pathToLegalPath(const std::shared_ptr<std::string>& path) {
    auto copy = std::make_shared<std::string>(path ? *path : std::string());
    pathToLegalPath(*copy);
    return copy;
}

std::shared_ptr<std::string> WcomUtil::maybeAddTrailingSlash(const std::shared_ptr<std::string>& path) {
    if (!path || path->empty()) {
        return std::make_shared<std::string>();
    }
    auto copy = std::make_shared<std::string>(*path);
    if (copy->back() != '/') {
        copy->push_back('/');
    }
    return copy;
}

bool WcomUtil::hasTrailingSlash(const std::shared_ptr<std::string>& path) {
    return !path || path->empty() || path->back() == '/';
}

std::string WcomUtil::getParent(std::string& path) {
    if (path == "/") {
        return path;
    }
    pathToLegalPath(path);
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) {
        return "/";
    }
    std::string parent = path.substr(0, slash);
    pathToLegalPath(parent);
    return parent;
}

std::shared_ptr<std::string> WcomUtil::getParent(const std::shared_ptr<std::string>& path) {
    auto legal = pathToLegalPath(path);
    const auto slash = legal->rfind('/');
    if (*legal == "/" || slash == std::string::npos || slash == 0) {
        return std::make_shared<std::string>("/");
    }
    return std::make_shared<std::string>(legal->substr(0, slash));
}

// ---- Process housekeeping, installation paths, addresses and sizes ----

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomFileUtil.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-base/core/WcomStartupReport.h"
#include "wirax-base/core/WcomUri.h"

namespace {

std::mutex gWcomBasePathMutex;
std::shared_ptr<std::string> gWcomBasePath;

const char* const kWcomPidDir = "/tmp";
const char* const kWcomPidName = "/qx-monitor.pid";

// Splits at every occurrence of the separator and trims ' ' off each piece; pieces between
// two separators are kept even when empty, a last piece only when it is not empty.
std::vector<std::string> wcomUtilSplit(const std::string& text, const std::string& separator) {
    std::vector<std::string> pieces;
    auto trimmed = [](std::string piece) {
        const auto first = piece.find_first_not_of(' ');
        if (first == std::string::npos) {
            return std::string();
        }
        return piece.substr(first, piece.find_last_not_of(' ') - first + 1);
    };
    size_t from = 0;
    while (true) {
        const auto at = text.find(separator, from);
        if (at == std::string::npos) {
            std::string last = trimmed(text.substr(from));
            if (!last.empty()) {
                pieces.push_back(std::move(last));
            }
            return pieces;
        }
        pieces.push_back(trimmed(text.substr(from, at - from)));
        from = at + separator.size();
    }
}

// strtoll in base 10 of a leading number (blanks and a sign allowed, the rest ignored);
// false for a text without one or a value outside 64 bits.
bool wcomUtilLeadingInt64(const char* text, int64_t& out) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE) {
        return false;
    }
    out = value;
    return true;
}

bool wcomUtilIsDir(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

std::shared_ptr<std::string> wcomUtilBaseChild(const char* child) {
    auto base = WcomUtil::getBasePath();
    return base ? std::make_shared<std::string>(*base + child) : nullptr;
}

std::shared_ptr<std::string> doGetRealExecutable() {
    char buffer[4096];
    const ssize_t size = ::readlink("/proc/self/exe", buffer, sizeof(buffer));
    if (size < 0) {
        const int err = errno;
        std::cerr << "readlink() call for self path failed due to: " << std::strerror(err);
        return nullptr;
    }
    return std::make_shared<std::string>(buffer, static_cast<size_t>(size));
}

bool wcomUtilFirstLine(const std::string& path, std::string& line) {
    std::ifstream in(path);
    return in && static_cast<bool>(std::getline(in, line));
}

int64_t wcomUtilQuotaCpus(int64_t quota, int64_t period) {
    const auto cpus = static_cast<int64_t>(std::ceil(static_cast<double>(quota) / static_cast<double>(period)));
    return cpus < 1 ? 1 : cpus;
}

std::string wcomUtilLowerTrim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\n\r\f\v");
    if (first == std::string::npos) {
        return {};
    }
    std::string out = text.substr(first, text.find_last_not_of(" \t\n\r\f\v") - first + 1);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

constexpr const char* kWcomDataSizeHint = "Allowed values are like 64 64k 64m 64g 64kb 64mb 64gb";

}  // namespace

int WcomUtil::lockFile(int fd, int cmd, int type) {
    struct flock lock {};
    lock.l_type = static_cast<short>(type);
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return ::fcntl(fd, cmd, &lock);
}

int WcomUtil::checkAndWritePidFile(const std::shared_ptr<std::string>& path) {
    if (!path) {
        LOG(WARNING) << "pid path is null";
        return 1;
    }
    const int fd = WcomFileUtil::openRegularFile(path->c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
    if (fd < 0) {
        LOG(WARNING) << "Could not open PID lock file " << *path << ", exiting";
        return 1;
    }
    // In a shared directory the name may already belong to someone else: never lock,
    // truncate or write a file this user does not own.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        LOG(WARNING) << "Could not open PID lock file " << *path << ", exiting";
        ::close(fd);
        return 1;
    }
    if (lockFile(fd, F_SETLK, F_WRLCK) < 0) {
        LOG(WARNING) << "Could not lock PID lock file  " << *path << ", exiting";
        ::close(fd);
        return 2;
    }
    if (::ftruncate(fd, 0) < 0) {
        ::close(fd);
        LOG(WARNING) << "Could not truncate pid file" << fd;
        return 3;
    }
    const std::string text = std::to_string(::getpid()) + "\n";
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        LOG(WARNING) << "Could not write PID lock file  " << *path << ", exiting";
        ::close(fd);
        return 4;
    }
    return 0;  // the descriptor stays open: the lock lasts as long as the process
}

int WcomUtil::readPidFile(const std::shared_ptr<std::string>& path) {
    if (!path) {
        LOG(WARNING) << "pid path is null";
        return -1;
    }
    // A FIFO planted at the well-known name is refused, not waited on.
    const int fd = WcomFileUtil::openRegularFile(path->c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0) {
        LOG(WARNING) << "Could not open PID lock file " << *path;
        return -1;
    }
    // A PID that another user could have written must never be signalled: only a regular
    // file owned by this user counts. No record lock is taken: the writer holds a write
    // lock for its whole life, and any lock request here would fail or, in the writer's
    // own process, release that lock.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        LOG(WARNING) << "PID lock file " << *path << " is not a regular file owned by this user";
        ::close(fd);
        return -1;
    }
    char buffer[65] = {};
    const ssize_t size = ::read(fd, buffer, 64);
    ::close(fd);
    if (size < 0) {
        LOG(WARNING) << "Could not read PID lock file  " << *path;
        return -1;
    }
    char* end = nullptr;
    errno = 0;
    const long pid = std::strtol(buffer, &end, 10);
    if (end == buffer || errno == ERANGE || pid <= 0 || pid > INT_MAX) {
        LOG(WARNING) << "No process id in PID lock file " << *path;
        return -1;
    }
    return static_cast<int>(pid);
}

int WcomUtil::removePidFile(const std::shared_ptr<std::string>& path) {
    if (!path) {
        LOG(WARNING) << "pid path is null";
        return 1;
    }
    return ::unlink(path->c_str());
}

std::shared_ptr<std::string> WcomUtil::getPidFile() {
    if (!wcomUtilIsDir(kWcomPidDir)) {
        LOG(WARNING) << "Pid dir " << kWcomPidDir << " not exist";
        return nullptr;
    }
    auto path = std::make_shared<std::string>(std::string(kWcomPidDir) + kWcomPidName);
    wcomStartupReport(__FILE__, __LINE__, ::wcomlog::INFO, "Pid path of monitor " + *path);
    return path;
}

bool WcomUtil::killPid(int pid, int sig) {
    if (pid <= 0 || ::kill(pid, sig) != 0) {
        LOG(WARNING) << "Could not kill the daemon process of pid " << pid;
        return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (::kill(pid, 0) != 0) {
        return true;
    }
    LOG(WARNING) << "Cannot kill " << pid << " with " << sig;
    return false;
}

bool WcomUtil::killPg(int pgid, int sig) {
    if (::killpg(pgid, sig) != 0) {
        const int err = errno;
        LOG(WARNING) << "Could not kill the process group " << pgid << " sig " << sig << " ret " << err;
        return false;
    }
    return true;
}

bool WcomUtil::checkProcess(int pid) { return ::kill(pid, 0) == 0; }

bool WcomUtil::checkPortAvailable(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bool available = true;
    if (port < 0 || port > 65535 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        const int err = port < 0 || port > 65535 ? EINVAL : errno;
        LOG(WARNING) << "Error: bind " << std::strerror(err);
        available = false;
    }
    ::close(fd);
    return available;
}

void WcomUtil::setBasePath(const char* path) {
    auto value = std::make_shared<std::string>(path ? path : "");
    std::lock_guard<std::mutex> guard(gWcomBasePathMutex);
    gWcomBasePath = std::move(value);
}

std::shared_ptr<std::string> WcomUtil::getBasePath() {
    std::lock_guard<std::mutex> guard(gWcomBasePathMutex);
    return gWcomBasePath;
}

std::shared_ptr<std::string> WcomUtil::getConfPath() { return wcomUtilBaseChild("/conf"); }
std::shared_ptr<std::string> WcomUtil::getBinPath() { return wcomUtilBaseChild("/bin"); }
std::shared_ptr<std::string> WcomUtil::getLibPath() { return wcomUtilBaseChild("/lib"); }
std::shared_ptr<std::string> WcomUtil::getPluginsPath() { return wcomUtilBaseChild("/plugins"); }

std::shared_ptr<std::string> WcomUtil::getExecutableBasePath() {
    auto executable = doGetRealExecutable();
    if (!executable) {
        std::cerr << "Failed to getRealExecutable" << std::endl;
        return nullptr;
    }
    const auto slash = executable->rfind('/');
    if (executable->empty() || slash == std::string::npos) {
        return nullptr;
    }
    const std::string parent = executable->substr(0, slash) + "/../";
    char resolved[PATH_MAX];
    if (::realpath(parent.c_str(), resolved) == nullptr) {
        std::cerr << "Failed to get real path for " << *executable << std::endl;
        return nullptr;
    }
    return std::make_shared<std::string>(resolved);
}

bool WcomUtil::isParent(const std::shared_ptr<std::string>& path, const std::shared_ptr<std::string>& parent) {
    const bool valid = path && parent && WcomUri(*path).isValid() && WcomUri(*parent).isValid();
    if (!valid) {
        LOG(WARNING) << "Path " << WcomSecretMask::maskUrl(wcomOrNull(path)) << " or parent "
                     << WcomSecretMask::maskUrl(wcomOrNull(parent)) << " not valid";
        return false;
    }
    const auto pathPieces = wcomUtilSplit(*path, "/");
    const auto parentPieces = wcomUtilSplit(*parent, "/");
    if (pathPieces.size() < parentPieces.size()) {
        return false;
    }
    for (size_t i = 0; i < parentPieces.size(); ++i) {
        if (pathPieces[i] != parentPieces[i]) {
            return false;
        }
    }
    return true;
}

std::shared_ptr<std::string> WcomUtil::makeAddress(const std::string& host, int port) {
    return std::make_shared<std::string>(host + ":" + std::to_string(port));
}

std::shared_ptr<std::string> WcomUtil::makeAddress(const std::shared_ptr<std::string>& hosts, int port) {
    const std::string suffix = ":" + std::to_string(port);
    if (!hosts) {
        return std::make_shared<std::string>(suffix);
    }
    const auto pieces = wcomUtilSplit(*hosts, ",");
    if (pieces.size() <= 1) {
        return std::make_shared<std::string>(*hosts + suffix);
    }
    auto out = std::make_shared<std::string>();
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            out->append(",");
        }
        out->append(pieces[i]).append(suffix);
    }
    return out;
}

std::shared_ptr<std::string> WcomUtil::getIp(const std::shared_ptr<std::string>& address) {
    if (!address) {
        return std::make_shared<std::string>();
    }
    const auto pieces = wcomUtilSplit(*address, ":");
    return std::make_shared<std::string>(pieces.empty() ? std::string() : pieces.front());
}

int64_t WcomUtil::getAvailableCpus() { return getAvailableCpusUnder(""); }

int64_t WcomUtil::getAvailableCpusUnder(const std::string& sysRoot) {
    int64_t value = 0;
    if (wcomUtilLeadingInt64(std::getenv("WIRAX_DEFAULT_PROCS"), value)) {
        return value == 0 ? 1 : value;
    }
    const std::string cgroup = sysRoot + "/sys/fs/cgroup";
    std::string line;
    if (wcomUtilFirstLine(cgroup + "/cpu.max", line) && line != "max") {
        long quota = 0;
        long period = 0;
        if (std::sscanf(line.c_str(), "%ld %ld", &quota, &period) == 2 && quota > 0 && period > 0) {
            return wcomUtilQuotaCpus(quota, period);
        }
    }
    {
        std::ifstream quotaFile(cgroup + "/cpu/cpu.cfs_quota_us");
        std::ifstream periodFile(cgroup + "/cpu/cpu.cfs_period_us");
        int64_t quota = 0;
        int64_t period = 0;
        if (quotaFile && periodFile && (quotaFile >> quota) && (periodFile >> period) && quota > 0 && period > 0) {
            return wcomUtilQuotaCpus(quota, period);
        }
    }
    for (const char* cpuset : {"/cpuset.cpus.effective", "/cpuset/cpuset.cpus"}) {
        if (wcomUtilFirstLine(cgroup + cpuset, line)) {
            const int64_t count = parseCpuSetList(line);
            if (count != 0) {
                return count;
            }
        }
    }
    return static_cast<int64_t>(std::thread::hardware_concurrency());
}

int64_t WcomUtil::parseCpuSetList(const std::string& list) {
    int64_t count = 0;
    size_t from = 0;
    while (true) {
        const auto comma = list.find(',', from);
        const std::string piece = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        const auto dash = piece.find('-');
        int first = 0;
        int last = 0;
        const char* begin = piece.data();
        const char* end = piece.data() + piece.size();
        // A range a-b counts b - a + 1; a malformed or reversed range counts as one CPU.
        if (dash != std::string::npos && std::from_chars(begin, begin + dash, first).ptr == begin + dash &&
            dash + 1 < piece.size() && std::from_chars(begin + dash + 1, end, last).ptr == end && last >= first) {
            count += static_cast<int64_t>(last) - first + 1;
        } else {
            count += 1;
        }
        if (comma == std::string::npos) {
            return count;
        }
        from = comma + 1;
    }
}

std::shared_ptr<std::string> WcomUtil::bytesToSized(int64_t bytes) {
    const auto x = static_cast<float>(bytes);
    char buffer[64];
    if (x >= 1099511627776.0f) {
        std::snprintf(buffer, sizeof(buffer), "%.2lfTB", static_cast<double>(x / 1099511627776.0f));
    } else if (x >= 1073741824.0f) {
        std::snprintf(buffer, sizeof(buffer), "%.2lfGB", static_cast<double>(x / 1073741824.0f));
    } else if (x >= 1048576.0f) {
        std::snprintf(buffer, sizeof(buffer), "%.2lfMB", static_cast<double>(x / 1048576.0f));
    } else if (x >= 1024.0f) {
        std::snprintf(buffer, sizeof(buffer), "%.2lfKB", static_cast<double>(x / 1024.0f));
    } else {
        std::snprintf(buffer, sizeof(buffer), "%lldBytes", static_cast<long long>(bytes));
    }
    return std::make_shared<std::string>(buffer);
}

int64_t WcomUtil::parseDataSizeString(std::string text) {
    text = wcomUtilLowerTrim(text);
    if (text.empty()) {
        return 0;
    }
    auto readDigits = [](const std::string& digits, int64_t& value) {
        const char* end = digits.data() + digits.size();
        const auto result = std::from_chars(digits.data(), end, value);
        return result.ec == std::errc() && result.ptr == end;
    };
    const bool allDigits = text.find_first_not_of("0123456789") == std::string::npos;
    int64_t value = 0;
    if (allDigits) {
        if (!readDigits(text, value)) {
            std::cerr << text << " is too large for a data size. " << kWcomDataSizeHint << std::endl;
            return -1;
        }
        return value;
    }
    if (text.back() == 'b') {
        text.pop_back();
    }
    if (text.empty()) {
        std::cerr << text << " doesn't have valid unit. " << kWcomDataSizeHint << std::endl;
        return -1;
    }
    const char unit = text.back();
    const std::string digits = text.substr(0, text.size() - 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos) {
        std::cerr << text << " is not a valid data size. " << kWcomDataSizeHint << std::endl;
        return -1;
    }
    int shift = 0;
    switch (unit) {
        case 'k':
            shift = 10;
            break;
        case 'm':
            shift = 20;
            break;
        case 'g':
            shift = 30;
            break;
        default:
            std::cerr << text << " doesn't have valid unit. " << kWcomDataSizeHint << std::endl;
            return -1;
    }
    // A unit needs a number in front of it, and the byte count must fit in 64 bits.
    if (digits.empty()) {
        std::cerr << text << " is not a valid data size. " << kWcomDataSizeHint << std::endl;
        return -1;
    }
    if (!readDigits(digits, value) || value > (INT64_MAX >> shift)) {
        std::cerr << text << " is too large for a data size. " << kWcomDataSizeHint << std::endl;
        return -1;
    }
    return value << shift;
}
