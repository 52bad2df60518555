// Every namespace member of the asynchronous task family: its options moved in, its result
// starting empty, and a background run whose result the waiter reads.
#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

#include "wirax-store/core/WdoAllowSnapshotCall.h"
#include "wirax-store/core/WdoArchiveCall.h"
#include "wirax-store/core/WdoCheckStoragePolicyCall.h"
#include "wirax-store/core/WdoConcatCall.h"
#include "wirax-store/core/WdoCreateSnapshotCall.h"
#include "wirax-store/core/WdoCreateSymlinkCall.h"
#include "wirax-store/core/WdoDeleteSnapshotCall.h"
#include "wirax-store/core/WdoDisallowSnapshotCall.h"
#include "wirax-store/core/WdoFallocateCall.h"
#include "wirax-store/core/WdoGetAclStatusCall.h"
#include "wirax-store/core/WdoGetBatchJobResultCall.h"
#include "wirax-store/core/WdoGetContentSummaryBatchCall.h"
#include "wirax-store/core/WdoGetContentSummaryCall.h"
#include "wirax-store/core/WdoGetFileChecksumCall.h"
#include "wirax-store/core/WdoGetFileLinkStatusCall.h"
#include "wirax-store/core/WdoGetFileStatusBatchCall.h"
#include "wirax-store/core/WdoGetFileStatusCall.h"
#include "wirax-store/core/WdoGetLinkTargetCall.h"
#include "wirax-store/core/WdoGetListingCorruptFileBlocksCall.h"
#include "wirax-store/core/WdoGetLocalStoragePolicyCall.h"
#include "wirax-store/core/WdoGetLockCall.h"
#include "wirax-store/core/WdoGetServerDefaultsCall.h"
#include "wirax-store/core/WdoGetStoragePolicyCall.h"
#include "wirax-store/core/WdoGetXAttrsCall.h"
#include "wirax-store/core/WdoIsFileClosedCall.h"
#include "wirax-store/core/WdoListAccessPolicyCall.h"
#include "wirax-store/core/WdoListDirBatchCall.h"
#include "wirax-store/core/WdoListDirCall.h"
#include "wirax-store/core/WdoListXAttrsCall.h"
#include "wirax-store/core/WdoMkdirCall.h"
#include "wirax-store/core/WdoMknodCall.h"
#include "wirax-store/core/WdoModifyAclEntriesCall.h"
#include "wirax-store/core/WdoRecoverLeaseCall.h"
#include "wirax-store/core/WdoRemoveAclCall.h"
#include "wirax-store/core/WdoRemoveAclEntriesCall.h"
#include "wirax-store/core/WdoRemoveBatchCall.h"
#include "wirax-store/core/WdoRemoveCall.h"
#include "wirax-store/core/WdoRemoveXAttrCall.h"
#include "wirax-store/core/WdoRenameBatchCall.h"
#include "wirax-store/core/WdoRenameCall.h"
#include "wirax-store/core/WdoRenameSnapshotCall.h"
#include "wirax-store/core/WdoRestoreCall.h"
#include "wirax-store/core/WdoSetAclCall.h"
#include "wirax-store/core/WdoSetLockCall.h"
#include "wirax-store/core/WdoSetMetaCall.h"
#include "wirax-store/core/WdoSetOwnerCall.h"
#include "wirax-store/core/WdoSetPermissionCall.h"
#include "wirax-store/core/WdoSetRootPolicyCall.h"
#include "wirax-store/core/WdoSetStoragePolicyCall.h"
#include "wirax-store/core/WdoSetTimesCall.h"
#include "wirax-store/core/WdoSetXAttrCall.h"
#include "wirax-store/core/WdoSnapshotDiffCall.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"
#include "wirax-store/core/WdoTruncateCall.h"
#include "wirax-store/core/WdoUnarchiveCall.h"
#include "wirax-store/core/WdoUnsetRootPolicyCall.h"
#include "wirax-store/core/WdoUnsetStoragePolicyCall.h"

namespace wdo_async_call_family_test {

// Names the type of T's result member without its reference or const. std::declval is used only
// inside decltype, so no T is ever built.
template <class T>
struct ResultOf {
    using Type = std::remove_cvref_t<decltype(std::declval<T&>().result)>;
};

// A store backend of member T: execute leaves a value that is not the initial one.
template <class T>
class Backend : public T {
public:
    using T::T;
    // Picks its branch at compile time, since an assignment that suits one kind of result may not
    // compile for another. Pointer results point at this object itself with a deleter that does
    // nothing. Without that deleter, releasing the result would delete the backend through the
    // wrong type. Such a pointer may only be tested for null, never followed.
    void execute(std::shared_ptr<WdoStoreHandleCtx>) override {
        using R = typename ResultOf<T>::Type;
        // Tested before the integral case because bool is an integral type too and would otherwise
        // be given 66.
        if constexpr (std::is_same_v<R, bool>) {
            this->result = true;
        } else if constexpr (std::is_integral_v<R>) {
            // Any value other than zero would do, because the test checks only that the result has
            // become true.
            this->result = 66;
        } else {
            // Any object of the pointee's type stands for "filled": the pointer is what travels.
            this->result = R(reinterpret_cast<typename R::element_type*>(this), [](auto*) {});
        }
        ++runs;
    }
    // A plain int is enough here: the background run increments it, and the test reads it only
    // after timeWait has returned.
    int runs = 0;
};

// Holds no state. It exists because a typed suite needs a class template to create one fixture for
// each type in the list.
template <class T>
class WdoAsyncCallFamilyTest : public ::testing::Test {};

using Members = ::testing::Types<
    WdoAllowSnapshotCall, WdoArchiveCall, WdoCheckStoragePolicyCall, WdoConcatCall, WdoCreateSnapshotCall,
    WdoCreateSymlinkCall, WdoDeleteSnapshotCall, WdoDisallowSnapshotCall, WdoFallocateCall, WdoGetAclStatusCall,
    WdoGetBatchJobResultCall, WdoGetContentSummaryBatchCall, WdoGetContentSummaryCall, WdoGetFileChecksumCall,
    WdoGetFileLinkStatusCall, WdoGetFileStatusBatchCall, WdoGetFileStatusCall, WdoGetLinkTargetCall,
    WdoGetListingCorruptFileBlocksCall, WdoGetLocalStoragePolicyCall, WdoGetLockCall, WdoGetServerDefaultsCall,
    WdoGetStoragePolicyCall, WdoGetXAttrsCall, WdoIsFileClosedCall, WdoListAccessPolicyCall, WdoListDirBatchCall,
    WdoListDirCall, WdoListXAttrsCall, WdoMkdirCall, WdoMknodCall, WdoModifyAclEntriesCall, WdoRecoverLeaseCall,
    WdoRemoveAclCall, WdoRemoveAclEntriesCall, WdoRemoveBatchCall, WdoRemoveCall, WdoRemoveXAttrCall,
    WdoRenameBatchCall, WdoRenameCall, WdoRenameSnapshotCall, WdoRestoreCall, WdoSetAclCall, WdoSetLockCall,
    WdoSetMetaCall, WdoSetOwnerCall, WdoSetPermissionCall, WdoSetRootPolicyCall, WdoSetStoragePolicyCall,
    WdoSetTimesCall, WdoSetXAttrCall, WdoSnapshotDiffCall, WdoTruncateCall, WdoUnarchiveCall, WdoUnsetRootPolicyCall,
    WdoUnsetStoragePolicyCall>;
// Runs the test below once for each type in Members. A new call type is covered only after it is
// added to that list, and it must have options, result, event and handleCtx members for the test
// to compile.
TYPED_TEST_SUITE(WdoAsyncCallFamilyTest, Members);

TYPED_TEST(WdoAsyncCallFamilyTest, RunsInTheBackgroundAndHandsItsResultToTheWaiter) {
    using Options = typename std::remove_cvref_t<decltype(*std::declval<TypeParam&>().options)>;
    // The options type is deduced from what the member's options pointer refers to, so the test
    // needs no table pairing calls with options. It must be default constructible.
    auto options = std::make_shared<Options>();
    // The raw address is saved before the move, because the shared pointer is empty afterwards.
    // Comparing addresses then proves that the call holds the same object and not a copy.
    const auto* given = options.get();
    auto call = std::make_shared<Backend<TypeParam>>(std::move(options));
    EXPECT_FALSE(options) << "the options are moved in";
    EXPECT_EQ(call->options.get(), given);
    // The starting result must be false, zero or null. Otherwise the final check would pass even
    // if execute had never run.
    EXPECT_FALSE(call->result);
    EXPECT_FALSE(call->event);
    // The call's own context is set before the start, and the same one is passed to asyncExecute.
    call->handleCtx = std::make_shared<WdoStoreHandleCtx>();
    call->asyncExecute(call->handleCtx);
    // The waiter gets a context of its own, so the status checked below is that of the wait and
    // not that of the background run.
    auto waitCtx = std::make_shared<WdoStoreHandleCtx>();
    call->timeWait(waitCtx, 30000);
    // Fatal, because after a failed wait the background run may still be writing result and runs,
    // which are read next.
    ASSERT_TRUE(waitCtx->isOk());
    EXPECT_TRUE(call->result);
    // Exactly one run: waiting for the result must not execute the call a second time.
    EXPECT_EQ(call->runs, 1);
}

}  // namespace wdo_async_call_family_test
