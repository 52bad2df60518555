#include "wfs-client-nextarch/ccapi/meta/WfsMetaOperation.h"

#include <type_traits>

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
#include "wfs-client-nextarch/ccapi/meta/WfsGetListingCorruptFileBlocksCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsGetLocalStoragePolicyCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsGetLockCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsGetServerDefaultsCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsGetStoragePolicyCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsGetXAttrsCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsIsFileClosedCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsListAccessPolicyCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsListDirBatchCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsListDirCall.h"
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

namespace {

// Named by the table's putTagging slot; the file-system store has no tagging call.
class WfsPutTaggingCall;

// The call of one slot: the file-system call Made over the options, or the table's own
// refusal for tagging.
template <class Made, class Slot, class Options>
std::shared_ptr<Slot> makeWfsMetaCall(WfsMetaOperation& table, std::shared_ptr<WdoStoreHandleCtx> ctx,
                                      std::shared_ptr<Options> options) {
    if constexpr (std::is_same_v<Slot, WdoPutTaggingCall>) {
        return table.WdoMetaOperation::putTaggingCall(std::move(ctx), std::move(options));
    } else {
        return std::make_shared<Made>(std::move(options));
    }
}

}  // namespace

#define WFS_META_MAKES(op, Op, ...)                                                                        \
    std::shared_ptr<Wdo##Op##Call> WfsMetaOperation::op##Call(std::shared_ptr<WdoStoreHandleCtx> ctx,      \
                                                              std::shared_ptr<Wdo##Op##Options> options) { \
        return makeWfsMetaCall<Wfs##Op##Call, Wdo##Op##Call>(*this, std::move(ctx), std::move(options));   \
    }

WDO_META_OPERATIONS(WFS_META_MAKES, WFS_META_MAKES)

#undef WFS_META_MAKES
