#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

// Class-level helpers of the base layer: path shapes, the thread id, and (elsewhere in
// this class) process housekeeping. Every operation may be called from any thread.
class WcomUtil {
public:
    // The calling thread's kernel thread id; one system call per thread.
    static pid_t getTid();

    // Removes trailing '/' while the path is longer than one character.
    static void pathToLegalPath(std::string& path);
    // The same rule on a copy; null or empty gives an empty string.
    static std::shared_ptr<std::string> pathToLegalPath(const std::shared_ptr<std::string>& path);
    // The path with "/" appended unless it already ends with one; null or empty gives "".
    static std::shared_ptr<std::string> maybeAddTrailingSlash(const std::shared_ptr<std::string>& path);
    // True when the last character is '/', and for a null or empty path.
    static bool hasTrailingSlash(const std::shared_ptr<std::string>& path);

    // The parent of a path: "/" for the root, a top-level path, a path without '/' and "".
    // The argument loses its trailing slashes; the parent is legalised too.
    static std::string getParent(std::string& path);
    // The same on a legalised copy, but the text before the last '/' is returned as it is
    // ("a//b" gives "a/").
    static std::shared_ptr<std::string> getParent(const std::shared_ptr<std::string>& path);

    // ---- Process housekeeping, installation paths, addresses and sizes ----
    // Failures are reported through results (false, -1, null) and a WARNING line; the
    // few messages written before logging may exist go to standard error.

    // fcntl(fd, cmd, lock) with a record lock of the given type over the whole file.
    static int lockFile(int fd, int cmd, int type);
    // Writes this process id into a PID file and keeps it write-locked for the life of the
    // process. 0 on success; 1 null path, open failed or a file this user does not own,
    // 2 locked by another process, 3 truncate failed, 4 write failed. Symbolic links are
    // not followed; a new file is 0600.
    static int checkAndWritePidFile(const std::shared_ptr<std::string>& path);
    // The process id in a PID file, or -1 (no file, not a regular file owned by this user,
    // unreadable, or no positive number in it).
    static int readPidFile(const std::shared_ptr<std::string>& path);
    // unlink(path); 1 for a null path.
    static int removePidFile(const std::shared_ptr<std::string>& path);
    // "/tmp/qx-monitor.pid", or null when /tmp is not a directory.
    static std::shared_ptr<std::string> getPidFile();
    // Sends the signal; true when the process is gone half a second later. A pid below 1
    // (a process group or every process) is refused.
    static bool killPid(int pid, int sig);
    static bool killPg(int pgid, int sig);
    // True when the process exists (kill(pid, 0) succeeds).
    static bool checkProcess(int pid);
    // True when a TCP socket can be bound to the port on 0.0.0.0.
    static bool checkPortAvailable(int port);

    // The process-wide installation base path; null until setBasePath (null gives "").
    static void setBasePath(const char* path);
    static std::shared_ptr<std::string> getBasePath();
    // The base path followed by "/conf", "/bin", "/lib" or "/plugins"; null without one.
    static std::shared_ptr<std::string> getConfPath();
    static std::shared_ptr<std::string> getBinPath();
    static std::shared_ptr<std::string> getLibPath();
    static std::shared_ptr<std::string> getPluginsPath();
    // The parent of the running executable's directory (resolved), or null.
    static std::shared_ptr<std::string> getExecutableBasePath();
    // True when both are valid URIs and `parent` is `path` itself or one of its ancestors.
    static bool isParent(const std::shared_ptr<std::string>& path, const std::shared_ptr<std::string>& parent);

    // host:port
    static std::shared_ptr<std::string> makeAddress(const std::string& host, int port);
    // Every host of a comma-separated list followed by ":port", joined with ",".
    static std::shared_ptr<std::string> makeAddress(const std::shared_ptr<std::string>& hosts, int port);
    // The host of "host:port" (the text before the first ':'); empty for a null or empty text.
    static std::shared_ptr<std::string> getIp(const std::shared_ptr<std::string>& address);

    // The number of CPUs this process may use: WIRAX_DEFAULT_PROCS, then the control
    // group's CPU quota, then its cpuset, then the hardware thread count.
    static int64_t getAvailableCpus();
    // The same with the control-group files looked up under `sysRoot` (a test tree).
    static int64_t getAvailableCpusUnder(const std::string& sysRoot);
    // The number of CPUs a cpuset list such as 0-3,8,10-11 names.
    static int64_t parseCpuSetList(const std::string& list);
    // A byte count for people: 512Bytes, 1.50KB, 2.00GB ...
    static std::shared_ptr<std::string> bytesToSized(int64_t bytes);
    // A data-size setting (64, 64k, 64kb, 64m, 1g; case and surrounding blanks ignored) in
    // bytes; the empty text is 0. A malformed text or one whose byte count does not fit in
    // 64 bits writes its reason to standard error and gives -1.
    static int64_t parseDataSizeString(std::string text);
};
