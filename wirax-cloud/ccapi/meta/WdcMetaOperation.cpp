/*
 * Builds the object store's meta calls by expanding the WDO_META_OPERATIONS list into one method
 * per operation it serves or refuses itself. Each generated method goes through makeMetaCall,
 * where WdcMetaCallOf picks at compile time between creating a concrete call and refusing. A
 * refusal returns null and leaves its reason on the handle, with wording that depends on whether
 * the operation is in kNamespaceOnly. Compile-time checks keep that list, the operation table and
 * the call mapping consistent.
 */
#include "wirax-cloud/ccapi/meta/WdcMetaOperation.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>
#include <type_traits>

#include "wirax-cloud/ccapi/meta/WdcArchiveCall.h"
#include "wirax-cloud/ccapi/meta/WdcGetContentSummaryCall.h"
#include "wirax-cloud/ccapi/meta/WdcGetFileChecksumCall.h"
#include "wirax-cloud/ccapi/meta/WdcGetFileLinkStatusCall.h"
#include "wirax-cloud/ccapi/meta/WdcGetFileStatusCall.h"
#include "wirax-cloud/ccapi/meta/WdcListDirCall.h"
#include "wirax-cloud/ccapi/meta/WdcMetaUpdateCalls.h"
#include "wirax-cloud/ccapi/meta/WdcMkdirCall.h"
#include "wirax-cloud/ccapi/meta/WdcMknodCall.h"
#include "wirax-cloud/ccapi/meta/WdcRemoveCall.h"
#include "wirax-cloud/ccapi/meta/WdcRenameCall.h"
#include "wirax-cloud/ccapi/meta/WdcStorageClassCalls.h"
#include "wirax-cloud/ccapi/meta/WdcSymlinkCalls.h"
#include "wirax-cloud/ccapi/meta/WdcXAttrCalls.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

namespace {

// The object store's call of a store-layer call class; void while it has none.
template <class Call>
struct WdcMetaCallOf {
    using type = void;
};
// A specialization is all it takes to have an operation served. It must stand before the macro
// expansion that uses it, and its type must derive from the store-layer call, because makeMetaCall
// returns it as a pointer to that base.
template <>
struct WdcMetaCallOf<WdoGetFileStatusCall> {
    using type = WdcGetFileStatusCall;
};
template <>
struct WdcMetaCallOf<WdoGetFileLinkStatusCall> {
    using type = WdcGetFileLinkStatusCall;
};
template <>
struct WdcMetaCallOf<WdoListDirCall> {
    using type = WdcListDirCall;
};
template <>
struct WdcMetaCallOf<WdoMkdirCall> {
    using type = WdcMkdirCall;
};
template <>
struct WdcMetaCallOf<WdoMknodCall> {
    using type = WdcMknodCall;
};
template <>
struct WdcMetaCallOf<WdoRemoveCall> {
    using type = WdcRemoveCall;
};
template <>
struct WdcMetaCallOf<WdoRenameCall> {
    using type = WdcRenameCall;
};
template <>
struct WdcMetaCallOf<WdoCreateSymlinkCall> {
    using type = WdcCreateSymlinkCall;
};
template <>
struct WdcMetaCallOf<WdoGetLinkTargetCall> {
    using type = WdcGetLinkTargetCall;
};
template <>
struct WdcMetaCallOf<WdoGetXAttrsCall> {
    using type = WdcGetXAttrsCall;
};
template <>
struct WdcMetaCallOf<WdoListXAttrsCall> {
    using type = WdcListXAttrsCall;
};
// Reading an ACL is served here, while the operations that change one are in kNamespaceOnly; the
// same split holds for xattrs.
template <>
struct WdcMetaCallOf<WdoGetAclStatusCall> {
    using type = WdcGetAclStatusCall;
};
template <>
struct WdcMetaCallOf<WdoGetContentSummaryCall> {
    using type = WdcGetContentSummaryCall;
};
template <>
struct WdcMetaCallOf<WdoGetFileChecksumCall> {
    using type = WdcGetFileChecksumCall;
};
template <>
struct WdcMetaCallOf<WdoSetOwnerCall> {
    using type = WdcSetOwnerCall;
};
template <>
struct WdcMetaCallOf<WdoSetPermissionCall> {
    using type = WdcSetPermissionCall;
};
template <>
struct WdcMetaCallOf<WdoSetMetaCall> {
    using type = WdcSetMetaCall;
};
template <>
struct WdcMetaCallOf<WdoRestoreCall> {
    using type = WdcRestoreCall;
};
template <>
struct WdcMetaCallOf<WdoUnarchiveCall> {
    using type = WdcUnarchiveCall;
};
template <>
struct WdcMetaCallOf<WdoArchiveCall> {
    using type = WdcArchiveCall;
};

// Operations that only a namespace service can serve: objects have no times to set, no
// leases, snapshots, ACL or xattr changes, locks or storage policies.
constexpr auto kNamespaceOnly = std::to_array<std::string_view>({
    "setTimes",
    "truncate",
    "concat",
    "getServerDefaults",
    "recoverLease",
    "isFileClosed",
    "createSnapshot",
    "deleteSnapshot",
    "renameSnapshot",
    "snapshotDiff",
    "allowSnapshot",
    "disallowSnapshot",
    "setAcl",
    "removeAcl",
    "removeAclEntries",
    "modifyAclEntries",
    "setXAttr",
    "removeXAttr",
    "fallocate",
    "setLock",
    "getLock",
    "setStoragePolicy",
    "unsetStoragePolicy",
    "getStoragePolicy",
    "getLocalStoragePolicy",
    "checkStoragePolicy",
});

// The trailing comma makes the expanded entries an initializer list; the companion macro expands
// to nothing, so slots left to the store layer add no name.
#define WDC_META_NAME(op, ...) std::string_view(#op),
#define WDC_META_NO_NAME(op, ...)
constexpr auto kTableSlots = std::to_array<std::string_view>({WDO_META_OPERATIONS(WDC_META_NAME, WDC_META_NO_NAME)});
#undef WDC_META_NAME
#undef WDC_META_NO_NAME

// Being constexpr lets the static_asserts run this search during compilation, so a misspelled name
// in kNamespaceOnly stops the build.
constexpr bool contains(const auto& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

constexpr bool namespaceOnly(std::string_view op) { return contains(kNamespaceOnly, op); }

// Every namespace-only name is a slot this table defines itself.
static_assert(std::all_of(kNamespaceOnly.begin(), kNamespaceOnly.end(),
                          [](std::string_view op) { return contains(kTableSlots, op); }));

// The words of an operation in a refusal: its name split before each capital and lowered,
// with "XAttr" kept as one word ("getLocalStoragePolicy" gives "get local storage policy",
// "setXAttr" "set xattr").
std::string operationWords(std::string_view op) {
    std::string words;
    for (size_t i = 0; i < op.size(); ++i) {
        const char c = op[i];
        // Near the end substr returns fewer than five characters, which simply do not match. In
        // "setXAttr" the match comes at index 3: a space and "xattr" are added, giving "set xattr"
        // instead of "set x attr".
        const bool xattr = op.substr(i, 5) == "XAttr";
        if (std::isupper(static_cast<unsigned char>(c)) && i > 0) {
            words.push_back(' ');
        }
        if (xattr) {
            words.append("xattr");
            // Moves to the last letter of "XAttr"; the loop's own increment then steps past it.
            i += 4;
            continue;
        }
        // The cast matters because tolower is undefined for negative char values.
        words.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return words;
}

// Creates the call mapped to Call, or refuses and returns null. The refuse parameter is a plain
// function pointer, so the member passed for it has to be static.
template <class Call, class Options>
std::shared_ptr<Call> makeMetaCall(const std::shared_ptr<WdoStoreHandleCtx>& ctx, std::string_view op,
                                   std::shared_ptr<Options> options,
                                   void (*refuse)(const std::shared_ptr<WdoStoreHandleCtx>&, std::string_view)) {
    using Made = typename WdcMetaCallOf<Call>::type;
    // The branch not taken is discarded at compile time, so make_shared is never instantiated with
    // void. When a call is made, ctx is neither read nor changed.
    if constexpr (!std::is_void_v<Made>) {
        return std::make_shared<Made>(std::move(options));
    } else {
        if (namespaceOnly(op)) {
            // With a null ctx the refusal shows only in the null result.
            if (ctx) {
                ctx->setError(WdoCode::NotSupported,
                              std::make_shared<std::string>("cloud store not support " + operationWords(op) + " yet"));
            }
        } else {
            // Reached by an operation that has no mapped call and is not in kNamespaceOnly; ctx is
            // handed on as it is, null included.
            refuse(ctx, operationWords(op));
        }
        return nullptr;
    }
}

}  // namespace

// The static_assert forbids an operation from having both a mapped call and an entry in
// kNamespaceOnly. Without it the mapped call would win and the entry would be ignored unnoticed,
// since makeMetaCall consults the list only when the type is void.
#define WDC_META_DEFINE_CALL(op, Op, ...)                                                                  \
    std::shared_ptr<Wdo##Op##Call> WdcMetaOperation::op##Call(std::shared_ptr<WdoStoreHandleCtx> ctx,      \
                                                              std::shared_ptr<Wdo##Op##Options> options) { \
        static_assert(std::is_void_v<WdcMetaCallOf<Wdo##Op##Call>::type> || !namespaceOnly(#op));          \
        return makeMetaCall<Wdo##Op##Call>(ctx, #op, std::move(options), &WdcMetaOperation::refuse);       \
    }

// Expands to nothing, so these slots keep the inherited method unless one is written by hand, as
// putTaggingCall is below.
#define WDC_META_SKIP_CALL(op, Op, words)

// Has to follow the specializations, kNamespaceOnly and makeMetaCall, since each expanded method
// uses all three.
WDO_META_OPERATIONS(WDC_META_DEFINE_CALL, WDC_META_SKIP_CALL)

// The store layer refuses tagging; the object store tags objects.
std::shared_ptr<WdoPutTaggingCall> WdcMetaOperation::putTaggingCall(std::shared_ptr<WdoStoreHandleCtx>,
                                                                    std::shared_ptr<WdoPutTaggingOptions> options) {
    // Made directly instead of through makeMetaCall; the handle parameter is unnamed because
    // nothing here can fail onto it.
    return std::make_shared<WdcPutTaggingCall>(std::move(options));
}
