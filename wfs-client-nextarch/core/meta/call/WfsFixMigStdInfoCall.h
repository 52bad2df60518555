#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

class WfsHttpOptions;
class WfsStoreHandleCtx;

// The fix-standard-migration-info walk: every file met whose storage policy is 65 and
// whose file-system state is 0 is rewritten with storage policy 0; every directory is
// walked, none is rewritten. Depth first in listing order with an explicit stack; an entry
// that cannot be read, written or listed is reported and the walk goes on; the handle
// context ends with the status of the first such failure, or OK.
class WfsFixMigStdInfoCall {
public:
    explicit WfsFixMigStdInfoCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { this->path = path; }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);

    const std::vector<std::string>& getChanged() const { return changed; }
    const std::vector<std::pair<std::string, std::string>>& getFailures() const { return failures; }

private:
    std::shared_ptr<std::string> path;
    std::shared_ptr<WfsHttpOptions> options;
    std::vector<std::string> changed;
    std::vector<std::pair<std::string, std::string>> failures;
};
