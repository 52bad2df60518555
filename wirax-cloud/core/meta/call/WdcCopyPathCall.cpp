/*
 * Carries out a rename or copy request by handing each single move to a WdcCopyPathInnerCall built
 * from the same request. A literal source makes one such call, while a source with a wildcard is
 * first resolved to keys by a listing, and each key then has its destination settled before its
 * own call is made. The handle context passes through every step and holds the latest outcome, so
 * the pattern loop has to clear it before a new look-up and put the first failure back at the end.
 */
#include "wirax-cloud/core/meta/call/WdcCopyPathCall.h"

#include <string>
#include <string_view>

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/meta/call/WdcListPathCall.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoStatus.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

StringPtr frontText(std::string text) { return std::make_shared<std::string>(std::move(text)); }

// Lets the log lines and messages take a path, bucket or message pointer that may be null, which
// could not be dereferenced.
std::string frontShown(const StringPtr& text) { return text ? *text : std::string("<null>"); }

void refuseFront(std::shared_ptr<WdcStoreHandleCtx>& ctx, int code, const std::string& message) {
    ctx->setObjectStatus(std::make_shared<WdcObjectStatus>(code, frontText(message)));
}

std::string frontErrorTail(const std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    auto status = ctx->getStatus();
    return ", errorCode: " + std::to_string(status ? status->code : 0) +
           ", errorMessage: " + frontShown(status ? status->message : nullptr);
}

}  // namespace

WdcCopyPathCall::WdcCopyPathCall(std::shared_ptr<WdcObjectHttpOptions> options)
    : WdcObjectHttpBaseCall(std::move(options)), request(std::make_shared<WdcCopyPathInnerRequest>()) {
    // The member is named through this because the parameter of the same name was moved into the
    // base class and is empty here. Without the prefix-link headers both clones stay null, and the
    // look-ups below fall back to the plain options.
    WdcCopyPathInnerCall::prefixLinkClones(this->options, srcOptions, dstOptions);
}

WdcCopyPathCall::~WdcCopyPathCall() = default;

void WdcCopyPathCall::setBucket(StringPtr bucket) {
    // The copy has to come before the move, or the source bucket would receive an emptied pointer.
    request->srcBucket = bucket;
    request->dstBucket = std::move(bucket);
}

bool WdcCopyPathCall::patternStem(const StringPtr& srcPath, std::string& parent, std::string& stem) {
    if (!srcPath) return false;
    std::string_view path(*srcPath);
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Only one trailing "*" is a wildcard; any other "*" is part of a literal name.
    if (name.empty() || name.back() != '*' || name.find('*') != name.size() - 1) return false;
    parent = slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
    stem = std::string(name.substr(0, name.size() - 1));
    return true;
}

// Leaves out the atomic flag and the lock info: the single-path branch sets them itself, and
// patterns never get this far with atomic set. The inner call receives the full options, since it
// derives its own prefix-link clones from their headers.
std::shared_ptr<WdcCopyPathInnerCall> WdcCopyPathCall::makeInner(const StringPtr& src, const StringPtr& dst) const {
    auto inner = std::make_shared<WdcCopyPathInnerCall>(options);
    inner->setBucket(request->srcBucket);
    inner->setSrcPath(src);
    inner->setDstPath(dst);
    inner->setBatchSize(request->batchSize);
    inner->setPrefixMove(request->prefixMove);
    inner->setQuiet(request->quiet);
    inner->setListType(request->listType);
    inner->setCleanSrc(request->cleanSrc);
    inner->setCleanSrcVersions(request->cleanSrcVersions);
    // An unset factory is not passed on, because it would replace the default lock service the
    // inner call sets up in its constructor.
    if (lockServiceFactory) inner->setLockServiceFactory(lockServiceFactory);
    return inner;
}

void WdcCopyPathCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    if (!getHttpClientService()) {
        ctx->setError(WdoCode::InvalidParameter,
                      "Failed to get WdcObjectClientService, please check your configuration.");
        return;
    }
    const auto& r = *request;
    VLOG(3) << (r.cleanSrc ? "Rename" : "Copy") << " srcPath " << frontShown(r.srcPath) << " in srcBucket "
            << frontShown(r.srcBucket) << " to dstPath " << frontShown(r.dstPath) << " in dstBucket "
            << frontShown(r.dstBucket) << " atomic " << r.atomic << " ignoreHidden " << ignoreHidden << " appendName "
            << appendName << " batchSize " << r.batchSize << " prefixMove " << r.prefixMove << " cleanSrcVersions "
            << r.cleanSrcVersions;
    CommonTimer timer;
    const std::string verb = r.cleanSrc ? "rename " : "copy ";

    std::string parent;
    std::string stem;
    if (!patternStem(r.srcPath, parent, stem)) {
        auto inner = makeInner(r.srcPath, r.dstPath);
        inner->setAtomic(r.atomic);
        inner->setAtomicRenameInfo(r.atomicRenameInfo);
        inner->execute(ctx);
        // The inner call may have extended the destination: "a/f" moved to an existing directory
        // "d" ends as "d/f". Storing it here, on failure too, is what getDstPath and the log text
        // below rely on.
        request->dstPath = inner->getRequest()->dstPath;
        const std::string fields = frontShown(r.srcPath) + " in srcBucket " + frontShown(r.srcBucket) + " to dstPath " +
                                   frontShown(request->dstPath) + " in dstBucket " + frontShown(r.dstBucket) +
                                   " batchSize " + std::to_string(r.batchSize) + " prefixMove " +
                                   (r.prefixMove ? "1" : "0");
        if (ctx->isOk()) {
            VLOG(3) << "Successfully " << verb << fields << " dur " << timer.elapsed2();
        } else {
            VLOG(2) << "Failed " << verb << fields << frontErrorTail(ctx);
        }
        return;
    }
    if (r.atomic) {
        VLOG(2) << "Rename source path : " << *r.srcPath << " is a folder, only atomic file rename is supported.";
        return refuseFront(ctx, WdoCode::NotSupported,
                           "The source path : " + *r.srcPath + " is a folder, only atomic file rename is supported.");
    }
    runPattern(ctx, parent, stem);
}

// Moves the matches in listing order. A failed destination check ends the loop, but a failed move
// is only remembered and the next match still runs. With no match the loop does nothing and the
// listing's successful status stands.
void WdcCopyPathCall::runPattern(std::shared_ptr<WdcStoreHandleCtx>& ctx, const std::string& parent,
                                 const std::string& stem) {
    const auto& r = *request;
    const std::string verb = r.cleanSrc ? "rename " : "copy ";
    std::vector<StringPtr> paths;
    if (!resolvePattern(ctx, parent, stem, paths)) {
        VLOG(2) << "Failed resolve rename src path " << *r.srcPath;
        // Read before the refusal replaces it, so that the listing's own code and message survive
        // in the new text.
        const auto status = ctx->getStatus();
        return refuseFront(ctx, WdoCode::InvalidPath,
                           "Failed to resolve path " + *r.srcPath +
                               ", errorCode: " + std::to_string(status ? status->code : 0) +
                               ", errorMessage: " + frontShown(status ? status->message : nullptr));
    }
    std::shared_ptr<WdoStatus> firstFailure;
    for (const auto& match : paths) {
        CommonTimer timer;
        VLOG(5) << "Rename nonglob path " << *match;
        // Starts again from the requested destination for each match, because the check rewrites
        // dst: after "d" became "d/log1" for one match, the next must begin at "d".
        auto dst = WdcUtils::pathToLegalPath(r.dstPath);
        // The bucket root is the empty key here, so a name appended to it gets no leading slash.
        if (*dst == "/") dst->clear();
        // An earlier match's failure is kept in firstFailure; this match starts afresh.
        ctx->clear();
        bool checked = checkPatternDestination(ctx, match, dst);
        // Only 4105, a taken name, is worth another name; other failures end the search at once.
        // Each round runs the full check on the new name, so if "d/log1_copy" turns out to be a
        // directory, the match goes to "d/log1_copy/log1". The first check is followed by at most
        // kMaxCopySuffixes more.
        for (int suffixes = 0; !checked && appendName && ctx->getStatus()->code == 4105; ++suffixes) {
            if (suffixes == kMaxCopySuffixes) {
                refuseFront(ctx, 4105,
                            "File " + *dst + " exist as file, no free name after " + std::to_string(kMaxCopySuffixes) +
                                " \"_copy\" suffixes");
                break;
            }
            dst = frontText(*dst + "_copy");
            ctx->clear();
            checked = checkPatternDestination(ctx, match, dst);
        }
        if (!checked) {
            VLOG(2) << "Failed rename check " << *match << " to " << *dst << frontErrorTail(ctx);
            if (!firstFailure) firstFailure = ctx->getStatus();
            break;
        }
        VLOG(5) << "ObjectRenameTask " << *match << " to " << *dst;
        auto inner = makeInner(match, dst);
        inner->execute(ctx);
        if (ctx->isOk()) {
            VLOG(3) << "Successfully " << verb << *match << " to " << *inner->getRequest()->dstPath << " dur "
                    << timer.elapsed2();
        } else {
            VLOG(2) << "Failed " << verb << *match << " to " << *dst << frontErrorTail(ctx);
            if (!firstFailure) firstFailure = ctx->getStatus();
        }
    }
    // Later matches cleared the context, so without this a success at the end would hide an
    // earlier failure.
    if (firstFailure) ctx->setStatus(firstFailure);
}

// Collects whole keys, not names, since each becomes the source of its own inner call. On failure
// the context keeps the listing's error for the caller to quote.
bool WdcCopyPathCall::resolvePattern(std::shared_ptr<WdcStoreHandleCtx>& ctx, const std::string& parent,
                                     const std::string& stem, std::vector<StringPtr>& paths) {
    const auto& r = *request;
    WdcListPathCall listing(srcOptions ? srcOptions : options);
    listing.setBucket(r.srcBucket);
    listing.setPath(parent.empty() ? frontText("") : WdcUtils::maybeAddTrailingSlash(frontText(parent)));
    listing.setDetail(false);
    listing.setRecursive(false);
    listing.setListType(r.listType);
    listing.execute(ctx);
    if (!ctx->isOk()) {
        VLOG(2) << "Failed to resolve " << *r.srcPath << " in bucket " << frontShown(r.srcBucket)
                << ", errorMessage: " << frontShown(ctx->getErrMsg());
        return false;
    }
    for (const auto& entry : *listing.getResponse()->getObjectList()) {
        const auto key = entry ? entry->getKey() : nullptr;
        if (!key) continue;
        // At the bucket root the whole key is the name.
        const auto name = WdcCopyPathInnerCall::lastName(key);
        VLOG(5) << "Resolved info " << *key;
        // Tested before the stem, so with ignoreHidden a pattern such as "_x*" finds nothing.
        if (ignoreHidden && (name->starts_with('_') || name->starts_with('.'))) {
            VLOG(5) << "listGlobComponents would ignore : " << *r.srcPath << " " << *key;
            continue;
        }
        if (name->starts_with(stem)) paths.push_back(key);
    }
    VLOG(5) << "Resolved path size " << paths.size() << " for " << *r.srcPath;
    return true;
}

// True means that dst is final and was found free, with the context ok; false leaves the reason on
// the context. dst is changed in place, and stays changed when the extended name is taken, so the
// caller's "_copy" goes on the full name.
bool WdcCopyPathCall::checkPatternDestination(std::shared_ptr<WdcStoreHandleCtx>& ctx, const StringPtr& src,
                                              StringPtr& dst) {
    const auto& r = *request;
    VLOG(5) << "Rename checker " << *src << " to " << *dst;
    const auto& lookupOptions = dstOptions ? dstOptions : options;
    const auto found = WdcCopyPathInnerCall::lookUpDestination(ctx, lookupOptions, r.dstBucket, r.listType, dst);
    if (found == WdcCopyPathInnerCall::Destination::Failed) return false;
    if (found == WdcCopyPathInnerCall::Destination::Free) return true;
    if (found == WdcCopyPathInnerCall::Destination::Directory) {
        const auto name = WdcCopyPathInnerCall::lastName(src);
        dst = frontText(dst->empty() ? *name : *dst + "/" + *name);
        // A false result has two meanings: the name is free and the context was cleared, or the
        // look-up failed and its error is still there. Returning the context's state keeps a
        // failed look-up from passing as a free name.
        if (!WdcCopyPathInnerCall::exists(ctx, lookupOptions, r.dstBucket, r.listType, dst)) return ctx->isOk();
    }
    VLOG(5) << "File " << *dst << " already exist as file";
    // Reached for a file at dst and for a file or directory at the name inside it. Both must give
    // 4105, the code the suffix loop in runPattern waits for; the inner call's own check answers
    // 4107 in the second case.
    refuseFront(ctx, 4105, "File " + *dst + " exist as file");
    return false;
}
