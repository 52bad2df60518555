#include "wfs-client-nextarch/ccapi/meta/WfsMetaOperation.h"

#include "wfs-client-nextarch/ccapi/meta/WfsAllowSnapshotCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsDisallowSnapshotCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsCreateSnapshotCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsDeleteSnapshotCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsArchiveCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsCheckStoragePolicyCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsFallocateCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsCreateSymlinkCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsGetFileLinkStatusCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsConcatCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsGetContentSummaryBatchCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsGetFileStatusBatchCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsGetBatchJobResultCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsGetAclStatusCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsGetContentSummaryCall.h"

// A factory that makes the operation's file-system call, the options moved in.
#define WFS_META_MAKES(op, Op)                                                                        \
    std::shared_ptr<Wdo##Op##Call> WfsMetaOperation::op##Call(std::shared_ptr<WdoStoreHandleCtx>,     \
                                                              std::shared_ptr<Wdo##Op##Options> options) { \
        return std::make_shared<Wfs##Op##Call>(std::move(options));                                   \
    }
// A factory whose file-system call is not part of the client yet: 4001, no call.
#define WFS_META_NOT_YET(op, Op)                                                                      \
    std::shared_ptr<Wdo##Op##Call> WfsMetaOperation::op##Call(std::shared_ptr<WdoStoreHandleCtx> ctx, \
                                                              std::shared_ptr<Wdo##Op##Options>) {    \
        refuse(ctx, #op);                                                                             \
        return nullptr;                                                                               \
    }

// One line per operation, in the table's slot order.
WFS_META_NOT_YET(mkdir, Mkdir)
WFS_META_NOT_YET(remove, Remove)
WFS_META_NOT_YET(getFileStatus, GetFileStatus)
WFS_META_NOT_YET(listDir, ListDir)
WFS_META_NOT_YET(rename, Rename)
WFS_META_MAKES(getContentSummary, GetContentSummary)
WFS_META_NOT_YET(setOwner, SetOwner)
WFS_META_NOT_YET(setPermission, SetPermission)
WFS_META_NOT_YET(setTimes, SetTimes)
WFS_META_NOT_YET(truncate, Truncate)
WFS_META_MAKES(concat, Concat)
WFS_META_NOT_YET(getFileChecksum, GetFileChecksum)
WFS_META_NOT_YET(getServerDefaults, GetServerDefaults)
WFS_META_NOT_YET(recoverLease, RecoverLease)
WFS_META_NOT_YET(isFileClosed, IsFileClosed)
WFS_META_NOT_YET(getListingCorruptFileBlocks, GetListingCorruptFileBlocks)
WFS_META_MAKES(createSnapshot, CreateSnapshot)
WFS_META_MAKES(deleteSnapshot, DeleteSnapshot)
WFS_META_NOT_YET(renameSnapshot, RenameSnapshot)
WFS_META_NOT_YET(snapshotDiff, SnapshotDiff)
WFS_META_MAKES(allowSnapshot, AllowSnapshot)
WFS_META_MAKES(disallowSnapshot, DisallowSnapshot)
WFS_META_NOT_YET(setMeta, SetMeta)
WFS_META_NOT_YET(setAcl, SetAcl)
WFS_META_NOT_YET(removeAcl, RemoveAcl)
WFS_META_MAKES(getAclStatus, GetAclStatus)
WFS_META_NOT_YET(removeAclEntries, RemoveAclEntries)
WFS_META_NOT_YET(modifyAclEntries, ModifyAclEntries)
WFS_META_NOT_YET(setXAttr, SetXAttr)
WFS_META_NOT_YET(removeXAttr, RemoveXAttr)
WFS_META_NOT_YET(getXAttrs, GetXAttrs)
WFS_META_NOT_YET(listXAttrs, ListXAttrs)
WFS_META_MAKES(createSymlink, CreateSymlink)
WFS_META_NOT_YET(getLinkTarget, GetLinkTarget)
WFS_META_MAKES(getFileLinkStatus, GetFileLinkStatus)
WFS_META_NOT_YET(mknod, Mknod)
WFS_META_MAKES(fallocate, Fallocate)
WFS_META_NOT_YET(setLock, SetLock)
WFS_META_NOT_YET(getLock, GetLock)
WFS_META_MAKES(archive, Archive)
WFS_META_NOT_YET(unarchive, Unarchive)
WFS_META_NOT_YET(restore, Restore)
WFS_META_NOT_YET(setStoragePolicy, SetStoragePolicy)
WFS_META_NOT_YET(unsetStoragePolicy, UnsetStoragePolicy)
WFS_META_NOT_YET(getStoragePolicy, GetStoragePolicy)
WFS_META_NOT_YET(getLocalStoragePolicy, GetLocalStoragePolicy)
WFS_META_MAKES(checkStoragePolicy, CheckStoragePolicy)
WFS_META_NOT_YET(setRootPolicy, SetRootPolicy)
WFS_META_NOT_YET(unsetRootPolicy, UnsetRootPolicy)
WFS_META_NOT_YET(listAccessPolicy, ListAccessPolicy)
WFS_META_NOT_YET(renameBatch, RenameBatch)
WFS_META_NOT_YET(removeBatch, RemoveBatch)
WFS_META_MAKES(getContentSummaryBatch, GetContentSummaryBatch)
WFS_META_MAKES(getFileStatusBatch, GetFileStatusBatch)
WFS_META_NOT_YET(listDirBatch, ListDirBatch)
WFS_META_MAKES(getBatchJobResult, GetBatchJobResult)

// The file-system store has no tagging: the table's own refusal.
std::shared_ptr<WdoPutTaggingCall> WfsMetaOperation::putTaggingCall(std::shared_ptr<WdoStoreHandleCtx> ctx,
                                                                    std::shared_ptr<WdoPutTaggingOptions> options) {
    return WdoMetaOperation::putTaggingCall(std::move(ctx), std::move(options));
}
