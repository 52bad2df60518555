#pragma once

#include <memory>
#include <string>

#include "wfs-common-nextarch/ccapi/WfsStatus.h"

// The lock service a caller of the object-store adapter's rename may hand in
// (WdcQbxGuardLockImpl keeps its locks as rows of a wide-table). A lock is named by (name, key) and held by one holder
// value, unique to the taker: taking it for a holder while another holder has it fails, and giving it back removes it
// only while that same holder still has it, so a taker whose lock was taken over (a stale lock broken by another) never
// releases the new holder's. Both operations return a status, never an empty one. Any thread.
class AtomicRenameGuardLockImpl {
public:
    virtual ~AtomicRenameGuardLockImpl() = default;

    // Success means holder now holds the lock.
    virtual std::shared_ptr<WfsStatus> lock(const std::shared_ptr<std::string>& name,
                                            const std::shared_ptr<std::string>& key,
                                            const std::shared_ptr<std::string>& holder) = 0;
    // Releases the lock if, and only if, holder holds it.
    virtual std::shared_ptr<WfsStatus> unlock(const std::shared_ptr<std::string>& name,
                                              const std::shared_ptr<std::string>& key,
                                              const std::shared_ptr<std::string>& holder) = 0;
};
