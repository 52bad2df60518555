#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-tools-nextarch/common/WfsCommandBase.h"

class WdoOperationOptions;
class WfsKvyBackend;
struct WfsKvyFileStatus;

// "-restoreBlock": asks the object store to restore one archived object of the data bucket,
// named by its key from the bucket root, or every object listed directly under a key that
// names a directory. Prints one line per object that is not restored by this run (another
// class, a restore under way or done, a refused request); the run fails after all objects
// were handled when a request was refused or a listing could not be read to its end.
class WfsRestoreBlockCommand : public WfsCommandBase {
public:
    WfsRestoreBlockCommand();

    std::shared_ptr<WordList> getOptions() override;
    std::shared_ptr<WordList> getParams() override;
    std::shared_ptr<WfsStatus> doRun() override;

    // True for a refused restore whose reason is a restore of the object already under way:
    // the object will be readable, so the request did what it was for.
    static bool isRestoreInProgress(const std::shared_ptr<WfsStatus>& result);
    // An object's class as a line shows it: the known name, else the store's own text escaped
    // and cut, or "<null>" where the store names none (a directory).
    static std::string shownClass(const WfsKvyFileStatus& status);
    // The line of an object whose class could not be read (its HEAD failed), which fails the
    // run; empty when the class was read. `path` is the object as the line shows it.
    static std::string unreadClassLine(const WfsKvyFileStatus& status, const std::string& path);

private:
    // Handles one object whose status is known; counts what it asked and what failed.
    void restoreBlock(const std::shared_ptr<WfsKvyFileStatus>& status);

    std::shared_ptr<WfsKvyBackend> backend;
    std::shared_ptr<WdoOperationOptions> operationOptions;
    std::shared_ptr<std::string> restoreDays;
    int64_t objectsSeen = 0;
    int64_t restoresFailed = 0;
};
