/*
 * Submits many directory listings as one batch job and converts the job's first page to
 * store-layer statuses. While the tasks are added, execute collects their resolved URLs, and
 * convert later uses these to find the directory of each answered task. getDirectoryListing turns
 * the names in the answer into full paths before the statuses are converted.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsListDirBatchCall.h"

#include "wfs-client-nextarch/ccapi/meta/WfsBatchSubmission.h"
#include "wfs-client-nextarch/core/meta/call/WfsListDirectoryBatchInnerCall.h"
#include "wfs-common-nextarch/core/util/WfsUtil.h"
#include "wirax-store/core/WdoBatchTasks.h"
#include "wirax-store/core/WdoFileStatus.h"

void WfsListDirBatchCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    if (!frame.ok()) {
        return;
    }
    std::vector<std::shared_ptr<WdoPath>> urls;
    std::shared_ptr<std::string> bucket;
    auto inner = submitBatchWith<WfsListDirectoryBatchInnerCall>(
        frame, options, "listDirBatch", bucket,
        [&urls](WfsListDirectoryBatchInnerCall& call, const auto& task, auto& admit) {
            // A null task is offered as a null path; the read of task->needLocation below relies
            // on admit giving no URL for it.
            auto url = admit(task ? task->path : nullptr);
            if (!url) {
                return false;
            }
            // Pushed together with addTask, so that urls[i] stays the URL of task i. An order that
            // differs would give entries the wrong directory.
            urls.push_back(url);
            call.addTask(url->getPath(), task->needLocation);
            return true;
        });
    if (!inner) {
        return;
    }
    result = convert(ctx, urls, inner->getResult());
    // convert reports a bad page on ctx, so the handle is checked again before success is logged.
    if (!frame.handle()->isOk()) {
        LOG(WARNING) << WfsMetaCallFrame::shown(frame.handle()->getErrMsg());
        return;
    }
    logBatchSuccess(frame, "listDirBatch", options->tasks->size(), bucket, result);
}

std::shared_ptr<WdoListDirBatchResult> WfsListDirBatchCall::convert(
    const std::shared_ptr<WdoStoreHandleCtx>& ctx, const std::vector<std::shared_ptr<WdoPath>>& urls,
    const std::shared_ptr<WfsListDirBatchResult>& answer) {
    return convertBatchPage<WdoListDirBatchResult>(
        ctx, urls, answer, [](const WfsListDirBatchResultDetail& detail) { return detail.fileStatuses != nullptr; },
        [](const WfsListDirBatchResultDetail& detail, WdoListDirBatchResultDetail& entry,
           const std::shared_ptr<WdoPath>& url) {
            // The returned list is not needed, because the paths are written into the shared
            // entries that the loop below reads. This must run once per answer: a second pass
            // would join the directory to paths that are already full.
            getDirectoryListing(url->getPath(), detail.fileStatuses);
            entry.fileStatuses = std::make_shared<std::vector<std::shared_ptr<WdoFileStatus>>>();
            entry.fileStatuses->reserve(detail.fileStatuses->size());
            for (const auto& status : *detail.fileStatuses) {
                entry.fileStatuses->push_back(WfsUtil::convertWfsFileStatus(url, status));
            }
        });
}

std::shared_ptr<WfsListDirBatchCall::Entries> WfsListDirBatchCall::getDirectoryListing(
    const std::shared_ptr<std::string>& dir, const std::shared_ptr<Entries>& entries) {
    if (!entries) {
        return nullptr;
    }
    auto listed = std::make_shared<Entries>();
    listed->reserve(entries->size());
    // The root is handled apart, since joining "/" and "b" with a slash would give "//b". In the
    // root, b becomes /b; in /a it becomes /a/b.
    const bool inRoot = !dir || dir->empty() || *dir == "/";
    for (const auto& entry : *entries) {
        // Null entries are left out of the returned list but stay in the input.
        if (!entry) {
            continue;
        }
        const auto name = entry->getPath();
        const bool named = name && !name->empty();
        if (inRoot) {
            entry->setPath(std::make_shared<std::string>(named ? "/" + *name : std::string("/")));
        } else {
            entry->setPath(std::make_shared<std::string>(named ? *dir + "/" + *name : *dir));
        }
        listed->push_back(entry);
    }
    return listed;
}
