#pragma once

#include <memory>
#include <string>
#include <variant>

// The tasks of the namespace batch jobs, as the request builder reads them.
struct WdoRenameBatchTask {
    std::shared_ptr<std::string> srcPath;
    std::shared_ptr<std::string> dstPath;
};

struct WdoRemoveBatchTask {
    std::shared_ptr<std::string> path;
    bool recursive = false;
};

struct WdoGetContentSummaryBatchTask {
    std::shared_ptr<std::string> path;
};

struct WdoGetFileStatusBatchTask {
    std::shared_ptr<std::string> path;
};

struct WdoListDirBatchTask {
    std::shared_ptr<std::string> path;
    bool needLocation = false;
};

// One source of a concat: only the third text, the source file's path, is sent.
struct WdoConcatSource {
    std::shared_ptr<std::string> bucket;
    std::shared_ptr<std::string> key;
    std::shared_ptr<std::string> path;
};

// A submitted task of any batch job kind, as a request for further result pages names the
// tasks of its job (in submission order) to map the page's task numbers back to paths.
using WdoBatchJobTask = std::variant<WdoRenameBatchTask, WdoRemoveBatchTask, WdoGetContentSummaryBatchTask,
                                     WdoGetFileStatusBatchTask, WdoListDirBatchTask>;
