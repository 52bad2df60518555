#pragma once

#include <memory>
#include <string>

#include "wirax-base/core/WcomSafeOrderedMap.h"

class WfsHttpOptions;
class WfsStatus;
class WfsSummary;

// What the directory tasks of one client-side count could not list: a key naming the
// failure and the directory, and the failure.
using WfsSummaryErrorMap = WcomSafeOrderedMap<std::shared_ptr<std::string>, std::shared_ptr<WfsStatus>>;

// Counts one directory of a client-side content summary: lists it page by page (no block
// locations, each page with a handle of its own, so the caller's is never touched), adds
// its files and links to the shared summary and counts each page's subdirectories in
// parallel (one task each, on the task-parallel library's workers) before the next page is
// asked for. A page that cannot be listed records one entry in the error map and ends this
// directory; the other tasks go on.
class WfsContentSummaryTask {
public:
    WfsContentSummaryTask(std::shared_ptr<WfsSummary> summary, std::shared_ptr<std::string> path,
                          std::shared_ptr<std::string> startAfter, std::shared_ptr<WfsHttpOptions> options,
                          std::shared_ptr<WfsSummaryErrorMap> errors);

    void execute();

private:
    void fail(const std::shared_ptr<WfsStatus>& status, const std::string& text);

    std::shared_ptr<WfsSummary> summary;
    std::shared_ptr<std::string> path;
    std::shared_ptr<std::string> startAfter;
    std::shared_ptr<WfsHttpOptions> options;
    std::shared_ptr<WfsSummaryErrorMap> errors;
};
