#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "wirax-cloud/core/meta/AtomicRenameGuardLockImpl.h"

class WdoAtomicRenameInfo;
class WdcQbxClient;

// Rename locks kept as rows of the wide-table lock table configured in the atomic-rename
// settings: the row's key is the locked key, its VALUE the taking time as epoch
// milliseconds (13 digits today), a "-" and the holder. Taking is a put that succeeds only
// when no row exists. A row older than the lock timeout is stale: the contender that finds
// it removes it only while it still holds the value it read, and does not take the lock in
// that call. Giving back removes the row only while it holds this holder's value. So at
// most one holder has a lock at a time, and nobody removes a row that is not the one it
// read or owns. A holder that outlives the timeout can lose its lock to a contender.
//
// Settings of type 0 hold every lock without a service; types other than 0 and 1 hold
// none. Every call builds its own wide-table client, each of its operations bounded by half
// the lock timeout. The name of a lock only appears in log lines: the table is the
// namespace. Any thread.
class WdcQbxGuardLockImpl : public AtomicRenameGuardLockImpl {
public:
    static constexpr int kConfigError = 4000;

    using ClientFactory = std::function<std::shared_ptr<WdcQbxClient>(int64_t deadlineMillis)>;

    explicit WdcQbxGuardLockImpl(std::shared_ptr<WdoAtomicRenameInfo> info);

    std::shared_ptr<WfsStatus> lock(const std::shared_ptr<std::string>& name, const std::shared_ptr<std::string>& key,
                                    const std::shared_ptr<std::string>& holder) override;
    std::shared_ptr<WfsStatus> unlock(const std::shared_ptr<std::string>& name, const std::shared_ptr<std::string>& key,
                                      const std::shared_ptr<std::string>& holder) override;

    // The taking time of a row value, when it starts with one.
    static std::optional<int64_t> takenAt(const std::string& value);

private:
    // A ready client for the configured table, or the status that says why there is none.
    std::shared_ptr<WfsStatus> openTable(std::shared_ptr<WdcQbxClient>& client);

    std::shared_ptr<WdoAtomicRenameInfo> info;
};
