/*
 * Keeps a single ordered list of the namespace operations and expands it twice: first at namespace
 * scope for the call classes, then inside WdoMetaOperation for the members of each operation.
 * Whoever expands the list supplies two macros. PURE receives a member name and a type stem, while
 * REFUSED receives those two and a text naming the operation. Both expansions read the same
 * entries, so an operation added to the list reaches the call classes and the table together. The
 * order of the entries is the order in which the members are declared.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoMetaOptionRecords.h"
#include "wirax-store/core/WdoStoreOperation.h"

// The meta operations in slot order; the shape of an entry is that of WDO_IO_OPERATIONS.
#define WDO_META_OPERATIONS(PURE, REFUSED)                                                        \
    PURE(mkdir, Mkdir)                                                                            \
    PURE(remove, Remove)                                                                          \
    PURE(getFileStatus, GetFileStatus)                                                            \
    PURE(listDir, ListDir)                                                                        \
    PURE(rename, Rename)                                                                          \
    PURE(getContentSummary, GetContentSummary)                                                    \
    PURE(setOwner, SetOwner)                                                                      \
    PURE(setPermission, SetPermission)                                                            \
    PURE(setTimes, SetTimes)                                                                      \
    PURE(truncate, Truncate)                                                                      \
    PURE(concat, Concat)                                                                          \
    PURE(getFileChecksum, GetFileChecksum)                                                        \
    PURE(getServerDefaults, GetServerDefaults)                                                    \
    PURE(recoverLease, RecoverLease)                                                              \
    PURE(isFileClosed, IsFileClosed)                                                              \
    REFUSED(getListingCorruptFileBlocks, GetListingCorruptFileBlocks, "list corrupt file blocks") \
    PURE(createSnapshot, CreateSnapshot)                                                          \
    PURE(deleteSnapshot, DeleteSnapshot)                                                          \
    PURE(renameSnapshot, RenameSnapshot)                                                          \
    PURE(snapshotDiff, SnapshotDiff)                                                              \
    PURE(allowSnapshot, AllowSnapshot)                                                            \
    PURE(disallowSnapshot, DisallowSnapshot)                                                      \
    PURE(setMeta, SetMeta)                                                                        \
    PURE(setAcl, SetAcl)                                                                          \
    PURE(removeAcl, RemoveAcl)                                                                    \
    PURE(getAclStatus, GetAclStatus)                                                              \
    PURE(removeAclEntries, RemoveAclEntries)                                                      \
    PURE(modifyAclEntries, ModifyAclEntries)                                                      \
    PURE(setXAttr, SetXAttr)                                                                      \
    PURE(removeXAttr, RemoveXAttr)                                                                \
    PURE(getXAttrs, GetXAttrs)                                                                    \
    PURE(listXAttrs, ListXAttrs)                                                                  \
    PURE(createSymlink, CreateSymlink)                                                            \
    PURE(getLinkTarget, GetLinkTarget)                                                            \
    PURE(getFileLinkStatus, GetFileLinkStatus)                                                    \
    PURE(mknod, Mknod)                                                                            \
    PURE(fallocate, Fallocate)                                                                    \
    PURE(setLock, SetLock)                                                                        \
    PURE(getLock, GetLock)                                                                        \
    PURE(archive, Archive)                                                                        \
    PURE(unarchive, Unarchive)                                                                    \
    PURE(restore, Restore)                                                                        \
    REFUSED(putTagging, PutTagging, "put tagging")                                                \
    PURE(setStoragePolicy, SetStoragePolicy)                                                      \
    PURE(unsetStoragePolicy, UnsetStoragePolicy)                                                  \
    PURE(getStoragePolicy, GetStoragePolicy)                                                      \
    PURE(getLocalStoragePolicy, GetLocalStoragePolicy)                                            \
    PURE(checkStoragePolicy, CheckStoragePolicy)                                                  \
    REFUSED(setRootPolicy, SetRootPolicy, "set root policy")                                      \
    REFUSED(unsetRootPolicy, UnsetRootPolicy, "unset root policy")                                \
    REFUSED(listAccessPolicy, ListAccessPolicy, "list access policy")                             \
    REFUSED(renameBatch, RenameBatch, "rename batch")                                             \
    REFUSED(removeBatch, RemoveBatch, "remove batch")                                             \
    REFUSED(getContentSummaryBatch, GetContentSummaryBatch, "get content summary batch")          \
    REFUSED(getFileStatusBatch, GetFileStatusBatch, "get file status batch")                      \
    REFUSED(listDirBatch, ListDirBatch, "list dir batch")                                         \
    REFUSED(getBatchJobResult, GetBatchJobResult, "get batch job result")

// Both parameters get the same macro because either kind of entry needs its call class. That macro
// therefore has to accept two arguments as well as three: mkdir arrives as (mkdir, Mkdir),
// putTagging as (putTagging, PutTagging, "put tagging"). The expansion stands ahead of the class
// so that the names it introduces are known to the member declarations. When editing the list,
// keep the backslash on each line but the last, and do not put a line comment inside it: lines are
// joined before comments are removed, so the comment would swallow the entries after it.
WDO_META_OPERATIONS(WDO_DECLARE_CALL_CLASS, WDO_DECLARE_CALL_CLASS)

// The meta table (type 1): namespace operations. Stores derive from it and override the
// call factories; the options factories are the same for every store.
class WdoMetaOperation : public WdoStoreOperation {
public:
    // Fixes the table type for the whole hierarchy: a derived store uses this constructor and has
    // no parameter through which to choose another type.
    WdoMetaOperation() : WdoStoreOperation(kMetaType) {}

    // Here the two kinds part: mkdir goes to WDO_DECLARE_PURE_SLOTS, listDirBatch with its text to
    // WDO_DECLARE_REFUSED_SLOTS. Moving an operation from one kind to the other means changing its
    // entry and adding or dropping the text, with no edit in this class. An entry inserted in the
    // middle shifts the declarations after it, and the layout of virtual functions follows
    // declaration order on the common ABIs, so code built against the old order has to be rebuilt
    // together with this header.
    WDO_META_OPERATIONS(WDO_DECLARE_PURE_SLOTS, WDO_DECLARE_REFUSED_SLOTS)
};
