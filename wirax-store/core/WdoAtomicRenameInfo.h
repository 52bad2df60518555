#pragma once

#include <cstdint>
#include <memory>

class WdoQbxOptions;

enum class WdoAtomicRenameType : int32_t {
    kNone = 0,  // renames are not guarded by a service
    kQbx = 1,   // renames are guarded by a lock row in the wide-table service
};

// Whether and how a rename is guarded by a lock. Built once, then only read.
class WdoAtomicRenameInfo {
public:
    static constexpr int64_t kDefaultLockTimeout = 100000;

    WdoAtomicRenameInfo() = default;
    WdoAtomicRenameInfo(WdoAtomicRenameType atomicType, std::shared_ptr<WdoQbxOptions> qbxOptions, int64_t lockTimeout)
        : atomicType_(atomicType), qbxOptions_(std::move(qbxOptions)), lockTimeout_(lockTimeout) {}
    virtual ~WdoAtomicRenameInfo() = default;

    WdoAtomicRenameType getAtomicType() const { return atomicType_; }
    void setAtomicType(WdoAtomicRenameType atomicType) { atomicType_ = atomicType; }
    std::shared_ptr<WdoQbxOptions> getQbxOptions() const { return qbxOptions_; }
    void setQbxOptions(std::shared_ptr<WdoQbxOptions> qbxOptions) { qbxOptions_ = std::move(qbxOptions); }
    // Age in milliseconds after which an existing lock row counts as stale.
    int64_t getLockTimeout() const { return lockTimeout_; }
    void setLockTimeout(long lockTimeout) { lockTimeout_ = lockTimeout; }

private:
    WdoAtomicRenameType atomicType_ = WdoAtomicRenameType::kNone;
    std::shared_ptr<WdoQbxOptions> qbxOptions_;  // absent for kNone
    int64_t lockTimeout_ = kDefaultLockTimeout;
};
