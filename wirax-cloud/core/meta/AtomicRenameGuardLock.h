#pragma once

#include <memory>
#include <string>

#include "wfs-common-nextarch/ccapi/WfsStatus.h"

class AtomicRenameGuardLockImpl;

// A scoped hold of one lock of a lock service: the constructor takes (name, key) under a
// fresh random holder value, the destructor gives it back under that value when it was
// taken. A failed unlock is not reported. One thread.
class AtomicRenameGuardLock {
public:
    AtomicRenameGuardLock(std::shared_ptr<AtomicRenameGuardLockImpl> impl, std::shared_ptr<std::string> name,
                          std::shared_ptr<std::string> key);
    virtual ~AtomicRenameGuardLock();

    AtomicRenameGuardLock(const AtomicRenameGuardLock&) = delete;
    AtomicRenameGuardLock& operator=(const AtomicRenameGuardLock&) = delete;

    bool isLocked() const { return locked; }
    // The result of the last call to the lock service; OK before any.
    const std::shared_ptr<WfsStatus>& getStatus() const { return status; }
    const std::shared_ptr<std::string>& getHolder() const { return holder; }

private:
    std::shared_ptr<std::string> name;
    std::shared_ptr<std::string> key;
    std::shared_ptr<std::string> holder;
    bool locked = false;
    std::shared_ptr<WfsStatus> status;
    std::shared_ptr<AtomicRenameGuardLockImpl> impl;
};
