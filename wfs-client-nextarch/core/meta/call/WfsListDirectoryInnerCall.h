#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"

class WfsFileStatus;
class WfsStoreHandleCtx;

// Lists a directory through getListing, one page after another on the caller's thread:
//   page mode (iterative): one page after the caller's marker, of the caller's page size;
//     the next marker and the truncation flag are kept for the caller to resume with;
//   full mode (neither flag): every page of the directory;
//   tree mode (recursive): the whole subtree in pre-order, each directory listed in full;
//   both flags: refused with 30004.
// The entries (full paths) are appended to the call's own result vector. The first failing
// page ends the listing with its status; a truncated page whose next marker is empty or one
// this listing already used is a failure (30002), never a restart or a loop. One execute per
// object.
class WfsListDirectoryInnerCall : public WfsHttpBaseCall {
public:
    using StatusList = std::vector<std::shared_ptr<WfsFileStatus>>;

    explicit WfsListDirectoryInnerCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { this->path = path; }
    void setMarker(const std::shared_ptr<std::string>& marker) { this->marker = marker; }
    void setRecursive(bool value) { recursive = value; }
    void setIterative(bool value) { iterative = value; }
    void setNeedLocation(bool value) { needLocation = value; }
    void setIsCmd(bool value) { isCmd = value; }
    void setMaxKeys(int value) { maxKeys = value; }

    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);

    const std::shared_ptr<StatusList>& getListResult() const { return listResult; }
    std::shared_ptr<std::string> getNextMarker() const { return nextMarker; }
    bool isTruncated() const { return truncated; }

private:
    void listAllDirectoryItems(std::shared_ptr<WfsStoreHandleCtx>& ctx, const std::shared_ptr<std::string>& dir,
                               StatusList& target, bool pageOnly);
    void listDirectoryRecursive(std::shared_ptr<WfsStoreHandleCtx>& ctx, const std::shared_ptr<std::string>& dir);
    std::string describe(bool pageOnly) const;

    std::shared_ptr<std::string> path;
    bool recursive = false;
    bool iterative = false;
    bool isCmd = false;
    bool needLocation = false;
    std::shared_ptr<StatusList> listResult;
    int32_t maxKeys = 100;
    std::shared_ptr<std::string> marker;
    std::shared_ptr<std::string> nextMarker;
    bool truncated = false;
};
