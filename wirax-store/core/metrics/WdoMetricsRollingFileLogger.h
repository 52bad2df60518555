#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// Puts the metric snapshots of this process on local disk, one line per snapshot:
// "%Y-%m-%d %H:%M:%S.mmm " + the text handed in + "\n". Where the lines go is decided by
// init: with pid append enabled, timestamped files in <metrics dir>/<pid> that roll by size
// and count; otherwise one file holding the latest snapshot, named through the mapping file
// "process-mapping.txt" (lines "type/service/component/processname") or after the process id.
//
// Every name that becomes part of a path (service, component, an environment value, the
// prefix) is a single name without "/" or ".."; the files live in a directory this user
// owns, are created without following links, and only regular files of this user are ever
// replaced or deleted. init and log run on one thread at a time; clean_old_directories may
// run on another thread at the same time, as it reads only what construction fixed.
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
    // Removes this user's metrics files from the directories directly under the metrics
    // directory whose status changed more than the maximum directory age ago, and then the
    // directories themselves when nothing else is left in them.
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

    static constexpr const char* kMappingFileName = "process-mapping.txt";

private:
    void loadMappingFile();
    bool resolveLayout();
    bool createDirectories();
    bool openDumpDirectory();
    bool openNewLogFile();
    std::string generateLogFilename() const;
    void rolloverFiles();
    // Removes the regular file of this user named `name` in the dump directory; false when
    // something else is there (a link, a FIFO, another user's file) or the removal failed.
    bool removeOwnFile(const std::string& name, bool& existed);
    bool writeLine(const std::string& text);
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
    int dumpDirFd_ = -1;
    std::string dumpSubdirectory_;  // empty when the dump directory is the metrics directory
};
