#include "wirax-cloud/core/meta/call/WdcListDirInnerCall.h"

#include <string>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomPageMarkerGuard.h"
#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/WdcObjectHttpOptions.h"
#include "wirax-cloud/core/object/call/WdcListObjectVersionsInnerCall.h"
#include "wirax-cloud/core/object/call/WdcListObjectsInnerCall.h"
#include "wirax-cloud/core/object/call/WdcListObjectsV2InnerCall.h"
#include "wirax-cloud/core/object/response/WdcListObjectVersionsInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcListObjectsInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcListObjectsV2InnerResponse.h"
#include "wirax-store/core/WdoStatus.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

StringPtr dirCopyOrEmpty(const StringPtr& text) { return std::make_shared<std::string>(text ? *text : std::string()); }
const std::string& dirText(const StringPtr& text) {
    static const std::string empty;
    return text ? *text : empty;
}

// Where a page starts: the marker (ListObjects marker, versions key marker), the version-id
// marker and the continuation token.
struct Position {
    StringPtr marker;
    StringPtr versionIdMarker;
    StringPtr token;
};

enum class Dialect { kVersions, kV2, kV1 };

// A marker a walk has used before never starts another page, whatever the dialect: a store
// that names two markers in turn would otherwise keep the walk going round.
constexpr auto kGuardKind = WcomPageMarkerGuard::Kind::kOpaque;

Dialect dialectOf(const WdcListDirInnerRequest& request) {
    if (request.isVersions()) return Dialect::kVersions;
    return request.getListType() == 2 ? Dialect::kV2 : Dialect::kV1;
}

// The position as one marker for the walk's guard: versions pages move on by the pair.
std::string guardMarker(Dialect dialect, const Position& at) {
    switch (dialect) {
        case Dialect::kVersions:
            return dirText(at.marker) + '\n' + dirText(at.versionIdMarker);
        case Dialect::kV2:
            return dirText(at.token);
        case Dialect::kV1:
            break;
    }
    return dirText(at.marker);
}

// One page from `at` into `page`; false with the failure on ctx. `pageSizeForVersions`: a
// versions page is asked for with max-keys (a whole-directory listing leaves the size to the
// store).
bool fetchPage(const std::shared_ptr<WdcObjectHttpOptions>& options, std::shared_ptr<WdcStoreHandleCtx>& ctx,
               const WdcListDirInnerRequest& request, const Position& at, bool pageSizeForVersions,
               WdcListDirIteratorInnerResponse& page) {
    const auto& path = request.getPath();
    const auto& bucket = request.getBucket();
    switch (dialectOf(request)) {
        case Dialect::kVersions: {
            WdcListObjectVersionsInnerCall call(options);
            call.setBucket(bucket);
            call.setPrefix(path);
            call.setDelimiter(request.getDelimiter());
            call.setKeyMarker(at.marker);
            call.setVersionIdMarker(at.versionIdMarker);
            if (pageSizeForVersions) call.setMaxKeys(request.getMaxKeys());
            call.execute(ctx);
            if (!ctx->isOk()) return false;
            const auto& answer = call.getResponse();
            page.setObjectList(answer->getObjectList());
            page.setCommonPrefix(answer->getCommonPrefix());
            page.setTruncated(answer->isTruncated());
            page.setNextMarker(dirCopyOrEmpty(answer->getNextKeyMarker()));
            page.setNextVersionIdMarker(dirCopyOrEmpty(answer->getNextVersionIdMarker()));
            return true;
        }
        case Dialect::kV2: {
            WdcListObjectsV2InnerCall call(options);
            call.setBucket(bucket);
            call.setPrefix(path);
            call.setDelimiter(request.getDelimiter());
            call.setStartAfter(request.getMarker());
            if (at.token && !at.token->empty()) call.setContinuationToken(at.token);
            call.setMaxKeys(request.getMaxKeys());
            call.setFetchOwner(true);
            call.execute(ctx);
            if (!ctx->isOk()) {
                VLOG(1) << "Failed to list objects v2 with prefix " << dirText(path) << " in bucket "
                        << dirText(bucket);
                return false;
            }
            const auto& answer = call.getResponse();
            page.setObjectList(answer->getObjectList());
            page.setCommonPrefix(answer->getCommonPrefix());
            page.setTruncated(answer->isTruncated());
            page.setNextContinuationToken(dirCopyOrEmpty(answer->getNextContinuationToken()));
            return true;
        }
        case Dialect::kV1:
            break;
    }
    WdcListObjectsInnerCall call(options);
    call.setBucket(bucket);
    call.setPrefix(path);
    call.setDelimter(request.getDelimiter());
    call.setMarker(at.marker);
    call.setMaxKeys(request.getMaxKeys());
    call.execute(ctx);
    if (!ctx->isOk()) {
        VLOG(1) << "Failed to list objects with prefix " << dirText(path) << " in bucket " << dirText(bucket);
        return false;
    }
    const auto& answer = call.getResponse();
    page.setObjectList(answer->getObjectList());
    page.setCommonPrefix(answer->getCommonPrefix());
    page.setTruncated(answer->isTruncated());
    page.setNextMarker(dirCopyOrEmpty(answer->getNextMarker()));
    return true;
}

Position startOf(const WdcListDirInnerRequest& request) {
    return {dirCopyOrEmpty(request.getMarker()), dirCopyOrEmpty(request.getVersionIdMarker()),
            dirCopyOrEmpty(request.getContinuationToken())};
}

Position nextOf(const WdcListDirIteratorInnerResponse& page) {
    return {page.getNextMarker(), page.getNextVersionIdMarker(), page.getNextContinuationToken()};
}

// False, with the failure on ctx, when the page after `page` would not move the walk on.
bool advance(WcomPageMarkerGuard& guard, Dialect dialect, const WdcListDirIteratorInnerResponse& page,
             const WdcListDirInnerRequest& request, std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    if (guard.advance(guardMarker(dialect, nextOf(page)))) return true;
    ctx->setStatus(std::make_shared<WdcObjectStatus>(
        WdoCode::IOError,
        std::make_shared<std::string>("Listing of prefix " + dirText(request.getPath()) + " in bucket " +
                                      dirText(request.getBucket()) + " answered a truncated page " + guard.refusal())));
    return false;
}

}  // namespace

WdcListDirCallBase::WdcListDirCallBase(std::shared_ptr<WdcObjectHttpOptions> options)
    : WdcObjectHttpBaseCall(std::move(options)), request(std::make_shared<WdcListDirInnerRequest>()) {}

bool WdcListDirCallBase::acceptRequest(std::shared_ptr<WdcStoreHandleCtx>& ctx) const {
    if (!getHttpClientService()) {
        ctx->setError(WdoCode::InvalidParameter,
                      "Failed to get WdcObjectClientService, please check your configuration.");
        return false;
    }
    const std::string& path = dirText(request->getPath());
    if (!path.empty() && path.back() != '/') {
        ctx->setStatus(
            std::make_shared<WdcObjectStatus>(-1, std::make_shared<std::string>("directory path should endswith /")));
        return false;
    }
    if (request->getMaxKeys() <= 0) {
        ctx->setStatus(std::make_shared<WdcObjectStatus>(
            WdoCode::InvalidParameter, std::make_shared<std::string>("The listing page size must be positive: " +
                                                                     std::to_string(request->getMaxKeys()))));
        return false;
    }
    return true;
}

WdcListDirInnerCall::WdcListDirInnerCall(std::shared_ptr<WdcObjectHttpOptions> options)
    : WdcListDirCallBase(std::move(options)), response(std::make_shared<WdcListDirInnerResponse>()) {}

void WdcListDirInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    if (!acceptRequest(ctx)) return;
    const Dialect dialect = dialectOf(*request);
    Position at = startOf(*request);
    WcomPageMarkerGuard guard(kGuardKind, guardMarker(dialect, at));
    const auto& objects = response->getObjectList();
    const auto& prefixes = response->getCommonPrefix();
    const std::string& path = dirText(request->getPath());
    const std::string& bucket = dirText(request->getBucket());
    while (true) {
        WdcListDirIteratorInnerResponse page;
        if (!fetchPage(options, ctx, *request, at, false, page)) return;
        if (!page.getObjectList()->empty() || !page.getCommonPrefix()->empty()) {
            VLOG(99) << "Find path " << path << " in bucket " << bucket;
        }
        objects->insert(objects->end(), page.getObjectList()->begin(), page.getObjectList()->end());
        prefixes->insert(prefixes->end(), page.getCommonPrefix()->begin(), page.getCommonPrefix()->end());
        if (!page.isTruncated()) break;
        if (!advance(guard, dialect, page, *request, ctx)) return;
        at = nextOf(page);
    }
    if (objects->empty() && prefixes->empty() && !path.empty() && options->getObjectType() != WDC_OBJECT_TYPE_S3) {
        ctx->setStatus(std::make_shared<WdcObjectStatus>(
            WdoCode::FileNotFound, std::make_shared<std::string>("File not found: " + path + " in bucket " + bucket)));
    }
}

WdcListDirIteratorInnerCall::WdcListDirIteratorInnerCall(std::shared_ptr<WdcObjectHttpOptions> options)
    : WdcListDirCallBase(std::move(options)), response(std::make_shared<WdcListDirIteratorInnerResponse>()) {}

void WdcListDirIteratorInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    if (!acceptRequest(ctx)) return;
    const Dialect dialect = dialectOf(*request);
    const Position at = startOf(*request);
    WcomPageMarkerGuard guard(kGuardKind, guardMarker(dialect, at));
    auto page = std::make_shared<WdcListDirIteratorInnerResponse>();
    if (!fetchPage(options, ctx, *request, at, true, *page)) return;
    response = page;
    if (page->isTruncated()) advance(guard, dialect, *page, *request, ctx);
}
