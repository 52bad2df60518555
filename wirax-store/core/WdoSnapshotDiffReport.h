#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The kinds of change between two snapshots; 4 stands for a name the client does not know.
enum WfsDiffType : int32_t {
    WFS_DIFF_CREATE = 0,
    WFS_DIFF_MODIFY = 1,
    WFS_DIFF_DELETE = 2,
    WFS_DIFF_RENAME = 3,
    WFS_DIFF_UNKNOWN = 4
};

// One changed path of a snapshot diff; the paths are as the service sent them.
class WdoDiffReportEntry {
public:
    WdoDiffReportEntry(int32_t type, std::shared_ptr<std::string> sourcePath, std::shared_ptr<std::string> targetPath)
        : type(type), sourcePath(std::move(sourcePath)), targetPath(std::move(targetPath)) {}
    virtual ~WdoDiffReportEntry() = default;

    int32_t type;
    std::shared_ptr<std::string> sourcePath;
    std::shared_ptr<std::string> targetPath;
};

// The changes between two snapshots of a directory, in the service's order.
class WdoSnapshotDiffReport {
public:
    using EntryList = std::vector<std::shared_ptr<WdoDiffReportEntry>>;
    WdoSnapshotDiffReport(std::shared_ptr<std::string> snapshotRoot, std::shared_ptr<std::string> fromSnapshot,
                          std::shared_ptr<std::string> toSnapshot, std::shared_ptr<EntryList> diffList)
        : snapshotRoot(std::move(snapshotRoot)),
          fromSnapshot(std::move(fromSnapshot)),
          toSnapshot(std::move(toSnapshot)),
          diffList(std::move(diffList)) {}
    virtual ~WdoSnapshotDiffReport() = default;

    std::shared_ptr<std::string> snapshotRoot;
    std::shared_ptr<std::string> fromSnapshot;
    std::shared_ptr<std::string> toSnapshot;
    std::shared_ptr<EntryList> diffList;
};
