#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class WfsFileStatus;
class WfsHttpOptions;
class WfsStoreHandleCtx;
class WfsStatus;
struct WdoFileStatus;

// What the two migration-info fixers share: the inner calls they run for one entry (read
// the migration info, write it, list a directory), each on a handle of its own so that one
// entry's failure neither stops nor silences the next, and the record of what the run
// changed and of every entry it could not fix. One run, one thread.
class WfsMigInfoFixRun {
public:
    using Record = std::shared_ptr<WdoFileStatus>;
    using EntryList = std::vector<std::shared_ptr<WfsFileStatus>>;

    WfsMigInfoFixRun(std::shared_ptr<WfsHttpOptions> options, std::shared_ptr<WfsStoreHandleCtx> caller);

    // A new handle for one inner call, of the caller's store and store context.
    std::shared_ptr<WfsStoreHandleCtx> handle() const;
    // Null on failure, with the failure recorded for path (warning "Failed to getMigFileInfo
    // for ", the path, ", errMsg: ", the status text).
    Record read(const std::shared_ptr<std::string>& path);
    // False on failure, recorded for path (warning "Failed to createMigFileInfo for ", the
    // record's text, ", errMsg: ", the status text); a write that went through is counted.
    bool write(const std::shared_ptr<std::string>& path, const Record& record);
    // Every entry of one directory, or null on failure, recorded for the directory (warning
    // "Failed to list ", the path, ", errMsg: ", the status text).
    std::shared_ptr<EntryList> list(const std::shared_ptr<std::string>& path);
    // Walks the tree below the directory at path, depth first in listing order with an
    // explicit stack: each entry's record is read and handed to visit with the entry's path;
    // a directory is listed and walked when visit returns true. The directory itself is not
    // visited. An entry that cannot be read or listed is recorded and skipped.
    using Visit = std::function<bool(const std::shared_ptr<std::string>&, const Record&)>;
    void walk(const std::shared_ptr<std::string>& path, const Visit& visit);
    // Records a failure of an entry that is not one of the inner calls above.
    void fail(const std::string& path, const std::shared_ptr<WfsStatus>& status);

    const std::vector<std::string>& getChanged() const { return changed; }
    const std::vector<std::pair<std::string, std::string>>& getFailures() const { return failures; }
    // Leaves the outcome in the caller's handle: OK, or the status of the first failure.
    // Logs one summary line.
    void finish(const char* what, const std::shared_ptr<std::string>& path);

private:
    void failed(const std::string& path, const std::shared_ptr<WfsStoreHandleCtx>& handle);

    std::shared_ptr<WfsHttpOptions> options;
    std::shared_ptr<WfsStoreHandleCtx> caller;
    std::shared_ptr<WfsStatus> firstFailure;
    std::vector<std::string> changed;
    std::vector<std::pair<std::string, std::string>> failures;
};
