/*
 * Deletes old files from a set of registered directories on a detached background thread. The
 * directories sit in a mutex-guarded map from path to minimum age in hours; a pass copies that
 * map, then goes through each directory and removes the files that pass the owner, name prefix and
 * age checks. The object must be held by a shared_ptr before start, because the thread keeps a
 * reference to it until a stop request ends its loop.
 */
#include "wirax-base/core/WcomTmpfileCleaner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <system_error>

#include "coroutine/coro_io/thread_start.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"

namespace {

std::string tmpCleanerErrorText(int err) { return std::error_code(err, std::generic_category()).message(); }

const char* tmpCleanerDirText(const std::shared_ptr<std::string>& dir) { return dir ? dir->c_str() : kWcomNullText; }

// Closes the directory stream (and its descriptor) on every way out.
struct TmpCleanerDirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

}  // namespace

// An age of zero or less becomes one hour, so fresh files are kept. A null or empty prefix is
// accepted and matches every name.
WcomTmpfileCleaner::WcomTmpfileCleaner(int32_t minAgeHours, std::shared_ptr<std::string> namePrefix)
    : minAgeHours(minAgeHours <= 0 ? 1 : minAgeHours), namePrefix(std::move(namePrefix)) {}

// Judges the text alone: the path must be absolute and not the root itself. Whether the directory
// exists is found out only when a pass opens it, so one created later still gets cleaned.
bool WcomTmpfileCleaner::isValidDir(const std::shared_ptr<std::string>& dir) {
    if (dir && !dir->empty() && (*dir)[0] == '/' && *dir != "/") {
        return true;
    }
    LOG(WARNING) << "Invalid temp dir " << tmpCleanerDirText(dir) << " for temp file cleaner";
    return false;
}

void WcomTmpfileCleaner::addDir(const std::shared_ptr<std::string>& dir) { addDir(dir, minAgeHours); }

void WcomTmpfileCleaner::addDir(const std::shared_ptr<std::string>& dir, int64_t minAge) {
    if (!isValidDir(dir)) {
        return;
    }
    const int64_t age = minAge <= 0 ? 1 : minAge;
    std::lock_guard<std::mutex> lock(tmpDirsMutex);
    auto [it, added] = tmpDirs.emplace(*dir, age);
    // A directory added twice keeps the larger age, whatever the order: 5 then 3 stays 5, and 5
    // then 8 becomes 8.
    if (!added && it->second < age) {
        it->second = age;
    }
}

void WcomTmpfileCleaner::addDirs(const std::shared_ptr<std::vector<std::shared_ptr<std::string>>>& dirs,
                                 int64_t minAge) {
    if (!dirs) {
        return;
    }
    for (const auto& dir : *dirs) {
        addDir(dir, minAge);
    }
}

void WcomTmpfileCleaner::addDirs(const std::shared_ptr<std::vector<std::shared_ptr<std::string>>>& dirs) {
    if (!dirs) {
        return;
    }
    for (const auto& dir : *dirs) {
        addDir(dir);
    }
}

int64_t WcomTmpfileCleaner::getMinAgeHoursOf(const std::string& dir) {
    std::lock_guard<std::mutex> lock(tmpDirsMutex);
    auto it = tmpDirs.find(dir);
    // 0 means the directory is not registered; it cannot be a stored age, since those are at least
    // 1.
    return it == tmpDirs.end() ? 0 : it->second;
}

std::error_code WcomTmpfileCleaner::start() {
    std::shared_ptr<WcomTmpfileCleaner> self;
    try {
        self = shared_from_this();
    } catch (const std::bad_weak_ptr&) {
        LOG(WARNING) << "Temp file cleaner must be held by a shared pointer before start";
        return std::make_error_code(std::errc::invalid_argument);
    }
    auto thread = std::make_shared<std::thread>();
    // The lambda's copy of self keeps the cleaner alive while the detached thread runs, even after
    // the callers drop theirs. On failure workerThread keeps its former value.
    if (const std::error_code failed = coro_io::start_thread(*thread, [self] { self->workThread(); })) {
        return failed;
    }
    workerThread = std::move(thread);
    workerThread->detach();
    return {};
}

// Raises the flag and does not wait: a sleeping worker notices within about 100 ms, while a pass
// under way is finished first.
void WcomTmpfileCleaner::stop() { stopRequested.store(true); }

// Sleeps in slices of 100 ms so that a stop request cuts a long wait short; false means a stop was
// seen. 600 steps are about one minute.
bool WcomTmpfileCleaner::waitSteps(int steps) {
    for (int i = 0; i < steps; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // resumes after signals
        if (stopRequested.load()) {
            return false;
        }
    }
    return true;
}

void WcomTmpfileCleaner::workThread() {
    if (!waitSteps(100)) {
        return;
    }
    VLOG(49) << "Work Thread for tmpfile cleaner " << '\n';
    while (!stopRequested.load()) {
        try {
            std::unordered_map<std::string, int64_t> dirs;
            {
                std::lock_guard<std::mutex> lock(tmpDirsMutex);
                // Works on a copy so that the mutex is not held during disk work and addDir need
                // not wait for a pass to end.
                dirs = tmpDirs;
            }
            VLOG(49) << "Work Thread for tmpfile cleaner # getTmpDataDirs " << dirs.size() << '\n';
            for (const auto& entry : dirs) {
                auto dir = std::make_shared<std::string>(entry.first);
                VLOG(49) << "Work Thread for tmpfile cleaner # processDir " << *dir << '\n';
                processDir(dir, entry.second);
            }
        } catch (const std::filesystem::filesystem_error& e) {
            VLOG(99) << e.what();
        } catch (const std::exception&) {
            LOG(WARNING) << "Failed to check tmp files";
        }
        // Waits after a failed pass too, so a lasting failure cannot spin the thread.
        waitSteps(600);
    }
}

void WcomTmpfileCleaner::processDir(const std::shared_ptr<std::string>& dir) { processDir(dir, minAgeHours); }

void WcomTmpfileCleaner::processDir(const std::shared_ptr<std::string>& dir, int64_t minAge) {
    if (!dir) {
        return;
    }
    // Standard exceptions end here, so trouble in one directory does not keep the pass from the
    // others.
    try {
        const int64_t nowNs =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        const int fd = open(dir->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            if (err == ENOENT || err == ENOTDIR) {
                VLOG(99) << *dir << " is not a valid directory!";
            } else {
                VLOG(99) << *dir << " " << tmpCleanerErrorText(err);
            }
            return;
        }
        std::unique_ptr<DIR, TmpCleanerDirCloser> stream(fdopendir(fd));
        if (!stream) {
            // fdopendir takes over fd only on success, so here it must still be closed; err is
            // saved first because close may change errno.
            const int err = errno;
            close(fd);
            VLOG(99) << *dir << " " << tmpCleanerErrorText(err);
            return;
        }
        const std::filesystem::path base(*dir);
        const uid_t owner = geteuid();
        while (const dirent* ent = readdir(stream.get())) {
            const char* name = ent->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
                continue;
            }
            const std::filesystem::path path = base / name;
            VLOG(49) << " Work Thread for tmpfile cleaner # tmp file iterator " << path.string() << '\n';
            // Everything is resolved relative to the open directory and without following
            // links, so a link or a renamed directory never leads the cleaner elsewhere.
            struct stat st;
            if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                const int err = errno;
                VLOG(1) << path.string() << " " << tmpCleanerErrorText(err);
                continue;
            }
            // Subdirectories, links and files of other users are left alone; the pass does not
            // descend.
            if (!S_ISREG(st.st_mode) || st.st_uid != owner) {
                continue;
            }
            if (!filenameMatch(path)) {
                continue;
            }
            // Whole hours, rounded toward zero, and the comparison below is strict: with minAge 1,
            // a file 119 minutes old gives 1 and stays, one 120 minutes old gives 2 and goes. A
            // modification time in the future gives zero or less and stays.
            const int64_t hours = (nowNs - static_cast<int64_t>(st.st_mtime) * 1000000000LL) / 3600000000000LL;
            if (hours > minAge) {
                LOG(INFO) << "Removing old write tmp file " << path.string() << " was generated " << hours
                          << " hours ago. ";
                // unlinkat without AT_REMOVEDIR removes a name, never a link's target.
                if (unlinkat(fd, name, 0) != 0) {
                    const int err = errno;
                    VLOG(1) << path.string() << " " << tmpCleanerErrorText(err);
                }
            } else {
                VLOG(99) << "skip clean to tmpfile # " << path.string() << " hoursDiff " << hours << '\n';
            }
        }
    } catch (const std::filesystem::filesystem_error& e) {
        VLOG(99) << e.what();
    } catch (const std::exception&) {
        LOG(WARNING) << "Failed to check tmp files on " << *dir;
    }
}

bool WcomTmpfileCleaner::filenameMatch(const std::filesystem::path& path) {
    VLOG(49) << " Work Thread for tmpfile cleaner # tmp file filenameMatch " << path.string() << '\n';
    if (path.empty()) {
        return false;
    }
    VLOG(49) << " Work Thread for tmpfile cleaner # tmp file filenameMatch " << path.string() << " has_filename."
             << '\n';
    if (!namePrefix || namePrefix->empty()) {
        return true;
    }
    // Only the last path component counts. With the prefix "tmp_", the name "tmp_1" matches, while
    // "my_tmp_1" and the shorter "tm" do not.
    const std::string fileName = path.filename().string();
    if (fileName.compare(0, namePrefix->size(), *namePrefix) == 0 && fileName.size() >= namePrefix->size()) {
        VLOG(49) << " Work Thread for tmpfile cleaner # tmp file filenameMatch " << fileName;
        return true;
    }
    VLOG(49) << " Work Thread for tmpfile cleaner # skip tmp file " << path.string() << '\n';
    return false;
}
