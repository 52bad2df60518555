#include "wfs-client-nextarch/ccapi/meta/WfsMetaOperation.h"

#include "wfs-client-nextarch/ccapi/meta/WfsAllowSnapshotCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsArchiveCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsCheckStoragePolicyCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsConcatCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsCreateSnapshotCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsCreateSymlinkCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsDeleteSnapshotCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsDisallowSnapshotCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsFallocateCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsGetAclStatusCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsGetBatchJobResultCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsGetContentSummaryBatchCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsGetContentSummaryCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsGetFileChecksumCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsGetFileLinkStatusCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsGetFileStatusBatchCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsGetFileStatusCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsGetLinkTargetCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsGetLocalStoragePolicyCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsGetListingCorruptFileBlocksCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsGetLockCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsGetServerDefaultsCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsGetStoragePolicyCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsGetXAttrsCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsIsFileClosedCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsListAccessPolicyCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsListDirCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsListDirBatchCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsListXAttrsCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMkdirCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMknodCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsModifyAclEntriesCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsRecoverLease.h"
#include "wfs-client-nextarch/ccapi/meta/WfsRemoveAclCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsRemoveAclEntriesCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsRemoveBatchCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsRemoveCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsRemoveXAttrCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsRenameBatchCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsRenameCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsRenameSnapshotCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsRestoreCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsSetAclCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsSetLockCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsSetMetaCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsSetOwnerCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsSetPermissionCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsSetRootPolicyCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsSetStoragePolicyCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsSetTimesCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsSetXAttrCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsSnapshotDiffCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsTruncateCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsUnarchiveCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsUnsetRootPolicyCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsUnsetStoragePolicyCall.h"

// A factory that makes the operation's file-system call, the options moved in.
#define WFS_META_MAKES(op, Op)                                                                             \
    std::shared_ptr<Wdo##Op##Call> WfsMetaOperation::op##Call(std::shared_ptr<WdoStoreHandleCtx>,          \
                                                              std::shared_ptr<Wdo##Op##Options> options) { \
        return std::make_shared<Wfs##Op##Call>(std::move(options));                                        \
    }

// One line per operation, in the table's slot order.
WFS_META_MAKES(mkdir, Mkdir)
WFS_META_MAKES(remove, Remove)
WFS_META_MAKES(getFileStatus, GetFileStatus)
WFS_META_MAKES(listDir, ListDir)
WFS_META_MAKES(rename, Rename)
WFS_META_MAKES(getContentSummary, GetContentSummary)
WFS_META_MAKES(setOwner, SetOwner)
WFS_META_MAKES(setPermission, SetPermission)
WFS_META_MAKES(setTimes, SetTimes)
WFS_META_MAKES(truncate, Truncate)
WFS_META_MAKES(concat, Concat)
WFS_META_MAKES(getFileChecksum, GetFileChecksum)
WFS_META_MAKES(getServerDefaults, GetServerDefaults)
WFS_META_MAKES(recoverLease, RecoverLease)
WFS_META_MAKES(isFileClosed, IsFileClosed)
WFS_META_MAKES(getListingCorruptFileBlocks, GetListingCorruptFileBlocks)
WFS_META_MAKES(createSnapshot, CreateSnapshot)
WFS_META_MAKES(deleteSnapshot, DeleteSnapshot)
WFS_META_MAKES(renameSnapshot, RenameSnapshot)
WFS_META_MAKES(snapshotDiff, SnapshotDiff)
WFS_META_MAKES(allowSnapshot, AllowSnapshot)
WFS_META_MAKES(disallowSnapshot, DisallowSnapshot)
WFS_META_MAKES(setMeta, SetMeta)
WFS_META_MAKES(setAcl, SetAcl)
WFS_META_MAKES(removeAcl, RemoveAcl)
WFS_META_MAKES(getAclStatus, GetAclStatus)
WFS_META_MAKES(removeAclEntries, RemoveAclEntries)
WFS_META_MAKES(modifyAclEntries, ModifyAclEntries)
WFS_META_MAKES(setXAttr, SetXAttr)
WFS_META_MAKES(removeXAttr, RemoveXAttr)
WFS_META_MAKES(getXAttrs, GetXAttrs)
WFS_META_MAKES(listXAttrs, ListXAttrs)
WFS_META_MAKES(createSymlink, CreateSymlink)
WFS_META_MAKES(getLinkTarget, GetLinkTarget)
WFS_META_MAKES(getFileLinkStatus, GetFileLinkStatus)
WFS_META_MAKES(mknod, Mknod)
WFS_META_MAKES(fallocate, Fallocate)
WFS_META_MAKES(setLock, SetLock)
WFS_META_MAKES(getLock, GetLock)
WFS_META_MAKES(archive, Archive)
WFS_META_MAKES(unarchive, Unarchive)
WFS_META_MAKES(restore, Restore)
WFS_META_MAKES(setStoragePolicy, SetStoragePolicy)
WFS_META_MAKES(unsetStoragePolicy, UnsetStoragePolicy)
WFS_META_MAKES(getStoragePolicy, GetStoragePolicy)
WFS_META_MAKES(getLocalStoragePolicy, GetLocalStoragePolicy)
WFS_META_MAKES(checkStoragePolicy, CheckStoragePolicy)
WFS_META_MAKES(setRootPolicy, SetRootPolicy)
WFS_META_MAKES(unsetRootPolicy, UnsetRootPolicy)
WFS_META_MAKES(listAccessPolicy, ListAccessPolicy)
WFS_META_MAKES(renameBatch, RenameBatch)
WFS_META_MAKES(removeBatch, RemoveBatch)
WFS_META_MAKES(getContentSummaryBatch, GetContentSummaryBatch)
WFS_META_MAKES(getFileStatusBatch, GetFileStatusBatch)
WFS_META_MAKES(listDirBatch, ListDirBatch)
WFS_META_MAKES(getBatchJobResult, GetBatchJobResult)

// The file-system store has no tagging: the table's own refusal.
std::shared_ptr<WdoPutTaggingCall> WfsMetaOperation::putTaggingCall(std::shared_ptr<WdoStoreHandleCtx> ctx,
                                                                    std::shared_ptr<WdoPutTaggingOptions> options) {
    return WdoMetaOperation::putTaggingCall(std::move(ctx), std::move(options));
}
