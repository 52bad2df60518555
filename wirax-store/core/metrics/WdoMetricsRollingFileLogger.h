#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Puts the metric snapshots of this process on local disk, one line per snapshot:
// "%Y-%m-%d %H:%M:%S.mmm " + the text handed in + "\n". Where the lines go is decided by
// init: with pid append enabled, timestamped files in <metrics dir>/<pid> that roll by size
// and count; otherwise one file holding the latest snapshot, named through the mapping file
// "process-mapping.txt" (lines "type/service/component/processname") or after the process id.
// Writers that share a process id (loggers of one process, processes in containers sharing
// the metrics directory) share its directory: each rolls only its own files, told apart by
// a token in their names ("<prefix>_<date>_<time>_<ms>_<token>_<pid>.metrics"; the first
// writer's names carry none), and never deletes a file another writer holds open. A writer's
// token is its own for its whole life: it holds the token's lock, an empty directory
// ".<prefix>_<token>_<pid>.lock" (".<prefix>_<pid>.lock" for none), locked until it leaves.
//
// Every name that becomes part of a path (service, component, an environment value, the
// prefix) is a single name without "/" or ".."; the files live in a directory this user
// owns, are created without following links, and only regular files of this user are ever
// replaced or deleted. The single file is replaced whole by every snapshot (written beside
// it under a temporary name of that snapshot's own, then renamed), so readers never find it
// missing, empty or half written, even with several writers sharing it; a rolling
// file keeps whole lines only: each line goes in one write, a write cut short is cut back,
// and the cut last line of a writer killed mid-line is cut back by the writer that rolls
// or takes over its files next, or by the clean pass. init and log run on one
// thread at a time; clean_old_directories may run on another thread at the same time.
class WdoMetricsRollingFileLogger {
public:
    struct MappingInfo {
        std::string type;
        std::string service;
        std::string component;
        std::string processname;

        bool operator==(const MappingInfo&) const = default;
    };

    WdoMetricsRollingFileLogger(std::string metricsDirectory, std::string prefix, uint64_t maxFileSize,
                                int32_t maxFileCount, std::string mappingDirectory, int64_t maxDirectoryAge,
                                bool pidEnable, bool pidAppendEnable);
    ~WdoMetricsRollingFileLogger();
    WdoMetricsRollingFileLogger(const WdoMetricsRollingFileLogger&) = delete;
    WdoMetricsRollingFileLogger& operator=(const WdoMetricsRollingFileLogger&) = delete;

    // Loads the mapping file, resolves where this process writes, creates the directories
    // and opens the first file. False: this process writes no metrics files.
    bool init();
    // Writes one line for one snapshot; a text holding a line break is refused (logged).
    void log(const std::string& text);
    // Removes this user's metrics files and the token locks of writers that are gone from the
    // directories directly under the metrics directory in which nothing (neither the
    // directory nor an entry in it) changed status for more than the maximum directory age,
    // and then the directories themselves when nothing else is left in them. A file or lock
    // some writer holds stays, and so does a directory a writer is rolling files in at that
    // moment (its lock held). This process's own dump directory always stays. In the
    // metrics directory and in every directory under it, the temporary snapshot files of
    // writers that are gone go too: unchanged for longer than the maximum age, of a process
    // id not alive on this host, and not held by any writer. In the directories that stay,
    // the rolling files no writer holds are cut back to their last whole line (a writer
    // killed mid-line, in a directory of its own, has no other writer to do it), unless a
    // writer is rolling files there at that moment.
    void clean_old_directories();

    // "%Y-%m-%d %H:%M:%S.mmm" in local time.
    static std::string currentDateTime();
    // The command line of process `pid` with its NUL separators turned into ",", each line
    // followed by a line feed; empty when it cannot be read.
    static std::string getProcessCmdline(pid_t pid);
    // A name that may become one component of a path: not empty, not "." or "..", and
    // without "/", "..", or control bytes.
    static bool isSafeName(const std::string& name);

    const std::string& currentFilePath() const { return currentFilePath_; }
    const std::string& dumpDirectory() const { return dumpDirectory_; }
    const std::vector<MappingInfo>& mappingEntries() const { return mappingInfos_; }

    // For tests: run on the writing thread each time a rolling writer has closed its file
    // and not yet made the next one, with the directory lock held (a writer stopped there).
    void setBetweenFilesHookForTesting(std::function<void()> hook) { betweenFilesHook_ = std::move(hook); }

    static constexpr const char* kMappingFileName = "process-mapping.txt";

private:
    void loadMappingFile();
    bool resolveLayout();
    bool createDirectories();
    bool openDumpDirectory();
    bool chooseWriterToken();
    // True when this writer holds its token's lock and that lock is still the one at its name
    // in the dump directory.
    bool holdsTokenLock() const;
    void releaseTokenLock();
    bool placeIsCurrent() const;
    bool openNewLogFile();
    std::string generateLogFilename() const;
    void rolloverFiles(bool deletePastCount);
    // True when nothing or a regular file of this user is at `name` in the dump directory;
    // false (errno EPERM, existed set) for anything else there (a link, a FIFO, another
    // user's file), or when it cannot be read.
    bool replaceable(const std::string& name, bool& existed) const;
    std::string snapshotTempName() const;
    static bool writeAll(int fd, const std::string& line, const char* path);
    // Appends one line to the rolling file; a write cut short is cut back to the last whole line.
    bool writeLine(const std::string& text);
    // Replaces the single file with one holding only this line: written beside it, then renamed.
    bool writeSnapshotFile(const std::string& text);
    void closeFile();
    void closeDumpDirectory();

    const std::string metricsDirectory_;
    std::string dumpDirectory_;
    std::string fixedFileName_;  // the single file's name inside the dump directory
    std::string fixedFilePath_;
    const std::string prefix_;
    const uint64_t maxFileSize_;
    const int32_t maxFileCount_;
    int fd_ = -1;
    uint64_t position_ = 0;
    const int64_t maxDirectoryAge_;
    std::string currentFilePath_;
    std::string currentFileName_;
    const std::string mappingDirectory_;
    std::vector<MappingInfo> mappingInfos_;
    const bool pidEnable_;
    const bool pidAppendEnable_;
    // The token that sets this writer's rolling files apart from those of other writers with
    // this process id in its directory; empty for a lone writer's plain names.
    std::string writerToken_;
    bool tokenChosen_ = false;
    int tokenLockFd_ = -1;  // the token's lock directory, locked while this writer has the token
    std::string tokenLockName_;
    std::function<void()> betweenFilesHook_;
    int dumpDirFd_ = -1;
    std::string dumpSubdirectory_;  // empty when the dump directory is the metrics directory
    // The device and inode of the dump directory once opened, which the clean pass (on
    // another thread) never removes.
    mutable std::mutex liveMutex_;
    std::pair<dev_t, ino_t> liveDirectory_{0, 0};
};
