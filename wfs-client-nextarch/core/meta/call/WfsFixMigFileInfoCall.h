#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class WfsHttpOptions;
class WfsStoreHandleCtx;

// The fix-migration-info walk. The path's own storage policy must be one of 66 to 69
// (30004 otherwise, nothing written). Every file met whose storage policy equals it is
// rewritten with storage policy 0 and a file-system state equal to that policy; every
// directory below the path with that policy is rewritten with policy 0 and state 0 and
// walked; a directory with another policy is left alone with everything under it. The
// path's own record is rewritten only when it is a file.
//
// The walk is depth first in listing order with an explicit stack. An entry that cannot be
// read, written or listed is reported and the walk goes on; the handle context ends with the
// status of the first such failure, or OK. getChanged and getFailures tell what the run did.
class WfsFixMigFileInfoCall {
public:
    explicit WfsFixMigFileInfoCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { this->path = path; }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    // The file-system state of a storage policy: the policy's own number for 0 and 65 to 69;
    // otherwise 0, with 30005 "Invalid policy <n>" in ctx.
    int32_t getFsStateFromPolicy(std::shared_ptr<WfsStoreHandleCtx>& ctx, int32_t policy);

    const std::vector<std::string>& getChanged() const { return changed; }
    const std::vector<std::pair<std::string, std::string>>& getFailures() const { return failures; }

private:
    std::shared_ptr<std::string> path;
    int32_t policy = -1;
    std::shared_ptr<WfsHttpOptions> options;
    std::vector<std::string> changed;
    std::vector<std::pair<std::string, std::string>> failures;
};
