#include "wirax-base/core/WcomLogCleaner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include "coroutine/coro_io/thread_start.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"

namespace fs = std::filesystem;

namespace {

struct FileInfo {
    std::string path;
    int64_t mtime = 0;
    uint64_t size = 0;
};

// Newest first. Files of the same second are told apart by path, so each one counts
// against the limits.
struct FileInfoComparator {
    bool operator()(const FileInfo& a, const FileInfo& b) const {
        if (a.mtime != b.mtime) {
            return a.mtime > b.mtime;
        }
        return a.path < b.path;
    }
};

// A candidate must be a regular file itself (never a link) owned by this user.
bool logCleanerOwnedRegularFile(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_uid == ::geteuid(); }

// Empties the file (its space is given back even while a writer still holds it open),
// then removes its name. The file is opened without following a link and checked again
// through the descriptor, so a name swapped for a link is never truncated through.
void logCleanerEmptyAndRemove(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && logCleanerOwnedRegularFile(st)) {
            (void)::ftruncate(fd, 0);
        }
        ::close(fd);
    }
    if (::unlink(path.c_str()) != 0) {
        const int err = errno;
        LOG(WARNING) << path << " " << std::strerror(err);
    }
}

}  // namespace

WcomLogCleaner::WcomLogCleaner(const std::string& logDir, const std::string& namePrefix)
    : impl(std::make_shared<WcomLogCleanerImpl>(logDir, namePrefix)) {}

WcomLogCleaner::~WcomLogCleaner() { impl->stop(); }

std::error_code WcomLogCleaner::start() { return impl->start(); }

void WcomLogCleaner::stop() { impl->stop(); }

bool WcomLogCleaner::runOnce() { return impl->runOnce(); }

WcomLogCleanerImpl::WcomLogCleanerImpl(const std::string& dir, const std::string& prefix)
    : logDir(dir), namePrefix(prefix) {}

WcomLogCleanerImpl::~WcomLogCleanerImpl() {
    if (workerThread.joinable()) {
        workerThread.detach();  // only reached when the thread itself let go last
    }
}

std::error_code WcomLogCleanerImpl::start() {
    if (workerThread.joinable()) {
        return {};
    }
    return coro_io::start_thread(workerThread, [self = shared_from_this()] { self->workThread(); });
}

void WcomLogCleanerImpl::stop() {
    stopRequested.store(true);
    if (workerThread.joinable() && workerThread.get_id() != std::this_thread::get_id()) {
        workerThread.join();
    }
}

void WcomLogCleanerImpl::workThread() {
    for (;;) {
        for (int i = 0; i < 10; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));  // resumed after a signal
            if (stopRequested.load()) {
                break;
            }
        }
        if (!runOnce()) {
            return;
        }
        if (stopRequested.load()) {
            return;
        }
    }
}

bool WcomLogCleanerImpl::runOnce() {
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    try {
        if (!fs::is_directory(fs::status(logDir))) {
            LOG(ERROR) << logDir << " is not a valid directory! thread exit.";
            return false;
        }
        std::set<FileInfo, FileInfoComparator> candidates;
        for (const auto& entry : fs::directory_iterator(logDir)) {
            const std::string path = entry.path().string();
            struct stat st {};
            if (::lstat(path.c_str(), &st) != 0) {
                const int err = errno;
                VLOG(1) << path << " " << std::strerror(err);
                continue;
            }
            if (!logCleanerOwnedRegularFile(st)) {
                continue;
            }
            if (!namePrefix.empty() && entry.path().filename().string().find(namePrefix) == std::string::npos) {
                continue;
            }
            if (now - static_cast<int64_t>(st.st_mtime) >= WcomLogCleaner::kMaxAgeSeconds) {
                if (::unlink(path.c_str()) != 0) {
                    const int err = errno;
                    VLOG(1) << path << " " << std::strerror(err);
                }
                continue;
            }
            candidates.insert(FileInfo{path, static_cast<int64_t>(st.st_mtime), static_cast<uint64_t>(st.st_size)});
        }
        int keptCount = 0;
        uint64_t keptBytes = 0;
        std::vector<std::string> toDelete;
        for (const auto& file : candidates) {
            if (keptCount < WcomLogCleaner::kMaxKeptFiles && keptBytes <= WcomLogCleaner::kMaxKeptBytes) {
                ++keptCount;
                keptBytes += file.size;
            } else {
                toDelete.push_back(file.path);  // both totals only grow: every older file goes too
            }
        }
        for (const auto& path : toDelete) {
            logCleanerEmptyAndRemove(path);
        }
    } catch (const fs::filesystem_error& e) {
        LOG(ERROR) << e.what();
    }
    return true;
}
