#include "wirax-cloud/core/meta/call/WdcCopyPathInnerCall.h"

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcTaskGroup.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/meta/AtomicRenameGuardLock.h"
#include "wirax-cloud/core/meta/WdcDirTasks.h"
#include "wirax-cloud/core/meta/WdcQbxGuardLockImpl.h"
#include "wirax-cloud/core/meta/call/WdcCopyDirInnerCall.h"
#include "wirax-cloud/core/meta/call/WdcGetFileStatusInnerCall.h"
#include "wirax-cloud/core/meta/call/WdcGetFileStatusInnerResponse.h"
#include "wirax-cloud/core/object/WdcConditionalWrite.h"
#include "wirax-cloud/core/object/WdcObjectIdentity.h"
#include "wirax-cloud/core/object/call/WdcCopyObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcDeleteFilesInnerCall.h"
#include "wirax-cloud/core/object/call/WdcDeleteObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcHeadObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcKvyPrefixLinkCall.h"
#include "wirax-cloud/core/object/call/WdcPutObjectInnerCall.h"
#include "wirax-cloud/core/object/response/WdcHeadObjectInnerResponse.h"
#include "wirax-store/core/WdoAtomicRenameInfo.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoStatus.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

constexpr char kDstPrefixHeader[] = "x-kvy-prefix-link-destination-prefix";
constexpr char kSrcPrefixHeader[] = "x-kvy-prefix-link-copy-source-destination-prefix";

StringPtr copyPathText(std::string text) { return std::make_shared<std::string>(std::move(text)); }

void refuseCopyPath(std::shared_ptr<WdcStoreHandleCtx>& ctx, int code, const std::string& message) {
    ctx->setObjectStatus(std::make_shared<WdcObjectStatus>(code, copyPathText(message)));
}

// A clone of the options whose only extra header is the prefix link's destination prefix;
// every transport, dialect and signer setting is kept.
std::shared_ptr<WdcObjectHttpOptions> prefixLinkOptions(const std::shared_ptr<WdcObjectHttpOptions>& options,
                                                        const StringPtr& value) {
    auto clone = std::make_shared<WdcObjectHttpOptions>(options);
    auto headers = std::make_shared<WdcObjectHttpOptions::HeaderMap>();
    headers->emplace(kDstPrefixHeader, copyPathText(value ? *value : std::string()));
    clone->setRequestHeaders(headers);
    return clone;
}

// A removal the store answered with "no such key" found the key gone: a copy that was never
// stored, or one removed already.
bool answeredNoSuchKey(WdcStoreHandleCtx& ctx) {
    auto status = ctx.getObjectStatus();
    if (ctx.getStatus()->code == WdoCode::FileNotFound) return true;
    return status && (status->httpStatus == 404 || (status->errorCode && *status->errorCode == "NoSuchKey"));
}

// The head of one object; its outcome is on ctx.
std::shared_ptr<WdcHeadObjectInnerResponse> headOf(std::shared_ptr<WdcStoreHandleCtx>& ctx,
                                                   const std::shared_ptr<WdcObjectHttpOptions>& options,
                                                   const StringPtr& bucket, const StringPtr& key) {
    WdcHeadObjectInnerCall head(options);
    head.setBucket(bucket);
    head.setObject(key);
    head.execute(ctx);
    return head.getResponse();
}

// What the object at a copy's destination is, as far as the heads of it and of its source
// tell (wdcCompareObjects, the one rule for it): the copy of the source, another object, not
// shown either way (a source stored in parts has an ETag that no copy carries, and without
// CRC-64 nothing else compares), gone, or not read. The copy is one request that makes no
// part copies, so this copy is stored whole whatever the source's form: an object at the
// destination stored in parts is another.
enum class AtDestination { ThisCopy, Other, NotShown, Gone, Unread };

AtDestination compareCopy(WdcObjectPrint expected, const WdcHeadObjectInnerResponse& copy) {
    expected.storedWhole = true;
    switch (wdcCompareObjects(expected, wdcPrintOfHead(copy))) {
        case WdcObjectIdentity::Same:
            return AtDestination::ThisCopy;
        case WdcObjectIdentity::Other:
            return AtDestination::Other;
        case WdcObjectIdentity::NotShown:
            break;
    }
    return AtDestination::NotShown;
}

// Looks at the object a copy of `from` to `to` may have stored. Unread leaves the failed
// look-up on `failure`.
AtDestination lookAtCopy(const std::shared_ptr<WdcObjectHttpOptions>& dstOptions, const StringPtr& dstBucket,
                         const StringPtr& to, const std::shared_ptr<WdcObjectHttpOptions>& srcOptions,
                         const StringPtr& srcBucket, const StringPtr& from,
                         std::shared_ptr<WdcStoreHandleCtx>& failure) {
    failure = std::make_shared<WdcStoreHandleCtx>();
    const auto found = headOf(failure, dstOptions, dstBucket, to);
    if (!failure->isOk()) {
        return failure->getStatus()->code == WdoCode::FileNotFound ? AtDestination::Gone : AtDestination::Unread;
    }
    const auto original = headOf(failure, srcOptions, srcBucket, from);
    if (!failure->isOk()) return AtDestination::Unread;
    return compareCopy(wdcPrintOfHead(*original), *found);
}

// The same against what the source was when the copy went out.
AtDestination lookAtCopyOf(const std::shared_ptr<WdcObjectHttpOptions>& dstOptions, const StringPtr& dstBucket,
                           const StringPtr& to, const WdcObjectPrint& source,
                           std::shared_ptr<WdcStoreHandleCtx>& failure) {
    failure = std::make_shared<WdcStoreHandleCtx>();
    const auto found = headOf(failure, dstOptions, dstBucket, to);
    if (!failure->isOk()) {
        return failure->getStatus()->code == WdoCode::FileNotFound ? AtDestination::Gone : AtDestination::Unread;
    }
    return compareCopy(source, *found);
}

// How a copy left at its destination is named: what it was shown to be, and never another
// writer's when nothing could show whose it is.
std::string leftCopyReason(AtDestination verdict, const std::string& from) {
    return verdict == AtDestination::NotShown ? "not shown to be this copy of " + from : "not this copy of " + from;
}

}  // namespace

WdcCopyPathInnerCall::WdcCopyPathInnerCall(std::shared_ptr<WdcObjectHttpOptions> options)
    : WdcObjectHttpBaseCall(std::move(options)), request(std::make_shared<WdcCopyPathInnerRequest>()) {
    request->atomicRenameInfo = std::make_shared<WdoAtomicRenameInfo>();
    prefixLinkClones(this->options, srcOptions, dstOptions);
    lockServiceFactory = [](const std::shared_ptr<WdoAtomicRenameInfo>& info) {
        return std::make_shared<WdcQbxGuardLockImpl>(info);
    };
}

WdcCopyPathInnerCall::~WdcCopyPathInnerCall() = default;

void WdcCopyPathInnerCall::prefixLinkClones(const std::shared_ptr<WdcObjectHttpOptions>& options,
                                            std::shared_ptr<WdcObjectHttpOptions>& srcOptions,
                                            std::shared_ptr<WdcObjectHttpOptions>& dstOptions) {
    const auto headers = options ? options->getRequestHeaders() : nullptr;
    if (!headers) return;
    if (auto found = headers->find(kDstPrefixHeader); found != headers->end()) {
        dstOptions = prefixLinkOptions(options, found->second);
    }
    if (auto found = headers->find(kSrcPrefixHeader); found != headers->end()) {
        srcOptions = prefixLinkOptions(options, found->second);
    }
}

void WdcCopyPathInnerCall::setBucket(StringPtr bucket) {
    request->srcBucket = bucket;
    request->dstBucket = std::move(bucket);
}

StringPtr WdcCopyPathInnerCall::lastName(const StringPtr& key) {
    if (!key) return copyPathText("");
    std::string_view text(*key);
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    const size_t slash = text.rfind('/');
    return copyPathText(std::string(slash == std::string_view::npos ? text : text.substr(slash + 1)));
}

void WdcCopyPathInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    if (!getHttpClientService()) {
        ctx->setError(WdoCode::InvalidParameter,
                      "Failed to get WdcObjectClientService, please check your configuration.");
        return;
    }
    // Keys compare without trailing "/": "a/b/" and "a/b" are one path.
    const StringPtr src = WdcUtils::pathToLegalPath(request->srcPath);
    if (*src == "/") src->clear();
    StringPtr& dst = request->dstPath;
    dst = WdcUtils::pathToLegalPath(dst);
    if (*dst == "/") dst->clear();

    if (!checkSource(ctx, src)) return;
    // A directory copied into itself would list its own copies while it is copied.
    if (srcIsFolder && *dst != *src && (src->empty() || dst->starts_with(*src + "/"))) {
        return refuseCopyPath(ctx, 4106, "Dst " + *dst + " is inside src directory " + *src);
    }
    if (!checkDestination(ctx, src, dst)) return;

    if (srcIsFolder) {
        if (request->atomic) {
            const std::string message =
                "The source path : " + *src + " is a folder, only atomic file rename is supported.";
            VLOG(2) << message;
            return refuseCopyPath(ctx, WdoCode::NotSupported, message);
        }
        if (!copyDirectory(ctx, src, dst)) {
            // A rename that failed part way leaves the destination as it was, so that the
            // same rename can run again: the copies it made go.
            if (request->cleanSrc && !request->prefixMove) removeCopies(ctx);
            return;
        }
        if (request->prefixMove) return;
        if (request->cleanSrc) cleanSources(ctx, src);
        return;
    }

    std::optional<AtomicRenameGuardLock> guard;
    if (request->atomic) {
        auto service = lockServiceFactory ? lockServiceFactory(request->atomicRenameInfo) : nullptr;
        if (!service) {
            VLOG(2) << "Failed to get rename lock.";
            return refuseCopyPath(ctx, WdoCode::GeneralError, "Failed to get rename lock.");
        }
        // The lock guards the path that is written: the destination after its name is final.
        guard.emplace(service, copyPathText(kLockName), copyPathText(*dst));
        if (!guard->isLocked()) {
            const auto& refused = guard->getStatus();
            int code = refused ? refused->code : 0;
            VLOG(2) << "Rename lock " << *dst << " error " << code;
            if (code == 4300) code = WdoCode::FileNotFound;
            if (code == 0) code = WdoCode::GeneralError;
            return refuseCopyPath(ctx, code, (refused ? refused->getMessage() : std::string()) + " " + *dst);
        }
    }
    if (!copyFile(ctx, src, dst)) return;
    if (request->cleanSrc) cleanSources(ctx, src);
}

bool WdcCopyPathInnerCall::checkSource(std::shared_ptr<WdcStoreHandleCtx>& ctx, const StringPtr& src) {
    WdcGetFileStatusInnerCall lookup(sourceOptions());
    lookup.setBucket(request->srcBucket);
    lookup.setPath(src);
    lookup.setListType(request->listType);
    // An atomic rename moves one object: only the object itself and explicit markers count.
    if (request->atomic) lookup.setSkipListCheck(true);
    lookup.execute(ctx);
    if (!ctx->isOk()) return false;
    srcIsFolder = lookup.getResponse()->getIsFolder();
    srcPrint = wdcPrintOfStatus(*lookup.getResponse());
    return true;
}

WdcCopyPathInnerCall::Destination WdcCopyPathInnerCall::lookUpDestination(
    std::shared_ptr<WdcStoreHandleCtx>& ctx, const std::shared_ptr<WdcObjectHttpOptions>& options,
    const StringPtr& bucket, int32_t listType, const StringPtr& dst) {
    auto lookUp = [&](const StringPtr& path) {
        auto lookup = std::make_shared<WdcGetFileStatusInnerCall>(options);
        lookup->setBucket(bucket);
        lookup->setPath(path);
        lookup->setListType(listType);
        lookup->execute(ctx);
        return lookup;
    };
    auto found = lookUp(dst);
    if (ctx->isOk()) return found->getResponse()->getIsFolder() ? Destination::Directory : Destination::File;
    // Only "not found" makes the destination free: a denied or failed lookup proves nothing.
    if (ctx->getStatus()->code != WdoCode::FileNotFound) return Destination::Failed;
    ctx->clear();
    const auto parent = WdcUtils::getParent(dst);
    auto parentFound = lookUp(parent);
    if (!ctx->isOk()) {
        if (ctx->getStatus()->code == WdoCode::FileNotFound) {
            refuseCopyPath(ctx, 4102, "Dst parent " + *parent + " not found");
        }
        return Destination::Failed;
    }
    if (!parentFound->getResponse()->getIsFolder()) {
        refuseCopyPath(ctx, 4103, "Dst parent " + *parent + " exist as file");
        return Destination::Failed;
    }
    return Destination::Free;
}

bool WdcCopyPathInnerCall::exists(std::shared_ptr<WdcStoreHandleCtx>& ctx,
                                  const std::shared_ptr<WdcObjectHttpOptions>& options, const StringPtr& bucket,
                                  int32_t listType, const StringPtr& path) {
    WdcGetFileStatusInnerCall lookup(options);
    lookup.setBucket(bucket);
    lookup.setPath(path);
    lookup.setListType(listType);
    lookup.execute(ctx);
    if (ctx->isOk()) return true;
    if (ctx->getStatus()->code == WdoCode::FileNotFound) ctx->clear();
    return false;
}

bool WdcCopyPathInnerCall::checkDestination(std::shared_ptr<WdcStoreHandleCtx>& ctx, const StringPtr& src,
                                            StringPtr& dst) {
    const auto found = lookUpDestination(ctx, destinationOptions(), request->dstBucket, request->listType, dst);
    if (found == Destination::Failed) return false;
    if (found == Destination::Free) return true;
    if (found == Destination::Directory) {
        if (*src == *dst) {
            VLOG(99) << "Src " << *src << " equals as directory " << *dst;
            refuseCopyPath(ctx, 4106, "File " + *dst + " and " + *src + " equals as directory");
            return false;
        }
        // Moving into an existing directory keeps the source's name.
        const auto name = lastName(src);
        dst = copyPathText(dst->empty() ? *name : *dst + "/" + *name);
        if (*src == *dst) {
            VLOG(99) << "Src " << *src << " equals " << *dst << " due to append " << *name;
            refuseCopyPath(ctx, 4106, "File " + *dst + "and " + *src + " equals as directory ");
            return false;
        }
        if (exists(ctx, destinationOptions(), request->dstBucket, request->listType, dst)) {
            refuseCopyPath(ctx, 4107, "File/Dir " + *dst + " exist. ");
            return false;
        }
        return ctx->isOk();
    }
    if (*src == *dst) {
        VLOG(99) << "Src " << *src << " equals " << *dst;
        refuseCopyPath(ctx, 4107, "File " + *dst + " equals src file " + *src);
        return false;
    }
    VLOG(1) << "File " << *dst << " already exist as file";
    refuseCopyPath(ctx, 4105, "File " + *dst + " exist as file");
    return false;
}

bool WdcCopyPathInnerCall::copyFile(std::shared_ptr<WdcStoreHandleCtx>& ctx, const StringPtr& src,
                                    const StringPtr& dst) {
    WdcCopyObjectInnerCall copy(options);
    copy.setSrcBucket(request->srcBucket);
    copy.setDstBucket(request->dstBucket);
    copy.setSrcObject(src);
    copy.setDstObject(dst);
    // The checks found the destination free: what another writer put there since is never
    // replaced, whatever lock service guards an atomic rename.
    copy.setForbidOverwrite(true);
    copy.execute(ctx);
    if (!ctx->isOk()) {
        // A refusal with no earlier send that may have been stored stored nothing (refused
        // because the key was present, the key holds another writer's object). Any other
        // failure may have stored the copy: no answer came, a server error, or a refusal after
        // a send that may have been stored, which answers what that send stored. When the object there is shown to be
        // this copy, the copy is done.
        const auto outcome = WdcCopyDirInnerCall::copyOutcome(*ctx, copy);
        if (outcome == WdcDirFailure::Outcome::NothingDone || outcome == WdcDirFailure::Outcome::KeyTaken) {
            return false;
        }
        std::shared_ptr<WdcStoreHandleCtx> look;
        const auto verdict = lookAtCopyOf(options, request->dstBucket, dst, srcPrint, look);
        if (verdict != AtDestination::ThisCopy) {
            const auto status = ctx->getStatus();
            std::string message = status && status->message ? *status->message : std::string();
            if (verdict == AtDestination::Other || verdict == AtDestination::NotShown) {
                message += "; left in place: " + *dst + " (" + leftCopyReason(verdict, *src) + ")";
            } else if (verdict == AtDestination::Unread) {
                const auto why = look->getStatus();
                message += "; " + *dst + " could not be checked (" + std::to_string(why->code) + " " +
                           (why->message ? *why->message : std::string()) + ")";
            }
            if (verdict == AtDestination::NotShown || verdict == AtDestination::Unread) {
                // A refusal of a resend may answer what an earlier send stored: with nothing to
                // show whose the object is, the outcome is unknown, not "already exists".
                wdcLeaveUnsettled(*ctx, copy.mayHaveStoredBefore(), "CopyObject " + *src + " to " + *dst, message);
                if (ctx->getStatus() != status) return false;
            }
            refuseCopyPath(ctx, status ? status->code : WdoCode::IOError, message);
            return false;
        }
        VLOG(1) << "The copy of " << *src << " to " << *dst << " had an unclear outcome and is its own";
        ctx->clear();
    }
    copied->emplace(src, dst);
    return true;
}

bool WdcCopyPathInnerCall::copyDirectory(std::shared_ptr<WdcStoreHandleCtx>& ctx, const StringPtr& src,
                                         const StringPtr& dst) {
    const auto srcKey = WdcUtils::maybeAddTrailingSlash(copyPathText(*src));
    const auto dstKey = WdcUtils::maybeAddTrailingSlash(copyPathText(*dst));
    if (request->prefixMove) {
        if (options->getObjectType() != WDC_OBJECT_TYPE_KVY) {
            refuseCopyPath(ctx, WdoCode::NotSupported, "prefix move is supported by the kvy dialect only");
            return false;
        }
        WdcKvyPrefixLinkCall link(options);
        link.setSrcBucket(request->srcBucket);
        link.setDstBucket(request->srcBucket);
        link.setSrcObject(srcKey);
        link.setDstObject(dstKey);
        link.execute(ctx);
        return ctx->isOk();
    }
    WdcCopyDirInnerCall copy(options);
    copy.setBucket(request->dstBucket);
    copy.setBatchSize(request->batchSize);
    copy.setSrcPath(srcKey);
    copy.setDstPath(dstKey);
    copy.setListType(request->listType);
    copy.execute(ctx);
    const auto& plan = copy.getResponse()->getCopyResultList();
    if (ctx->isOk()) {
        copied = plan;
        return true;
    }
    // A failure without a failed copy stopped the call before any copy was sent.
    copied = std::make_shared<WdoStringPairMap>();
    unsettled = std::make_shared<WdoStringPairMap>();
    leftInPlace.clear();
    std::map<std::string, WdcDirFailure::Outcome> failed;
    for (const auto& failure : copy.getResponse()->getFailures()) failed[failure.key] = failure.outcome;
    if (failed.empty()) return false;
    std::set<std::string> settled;
    for (const auto& [from, to] : *plan) {
        const auto found = failed.find(*from);
        if (found == failed.end()) {
            copied->emplace(from, to);
        } else if (found->second == WdcDirFailure::Outcome::Unknown) {
            unsettled->emplace(from, to);
        } else if (found->second == WdcDirFailure::Outcome::KeyTaken) {
            leftInPlace.emplace_back(*to, "held by another writer");
        } else if (found->second == WdcDirFailure::Outcome::TakenWhenSentAgain) {
            // Refused when sent again: an earlier send may have stored it. Shown to be this
            // copy, it is stored; otherwise it stays, named as what it was shown to be.
            std::shared_ptr<WdcStoreHandleCtx> look;
            const auto verdict =
                lookAtCopy(options, request->dstBucket, to, sourceOptions(), request->srcBucket, from, look);
            if (verdict == AtDestination::ThisCopy) {
                copied->emplace(from, to);
                settled.insert(*from);
            } else if (verdict == AtDestination::Other || verdict == AtDestination::NotShown) {
                leftInPlace.emplace_back(*to, leftCopyReason(verdict, *from));
            } else if (verdict == AtDestination::Unread) {
                unsettled->emplace(from, to);
            }
        }
    }
    if (settled.empty()) return false;
    WdcDirFailures left;
    for (const auto& failure : copy.getResponse()->getFailures()) {
        if (!settled.contains(failure.key)) left.add(failure.key, failure.code, failure.message);
    }
    if (!left.applyTo(ctx)) {
        // Every failed copy was this copy, stored by an earlier send: the directory is copied.
        ctx->clear();
        copied = plan;
        unsettled = std::make_shared<WdoStringPairMap>();
        return true;
    }
    return false;
}

void WdcCopyPathInnerCall::removeCopies(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    if (copied->empty() && unsettled->empty() && leftInPlace.empty()) return;
    WdcDirFailures failures;
    WdcDirFailures foreign;
    std::mutex keptMutex;
    auto kept = std::make_shared<WdoStringPairMap>();
    {
        WdcTaskGroup group;
        const auto& deleteOptions = options;
        const auto headSourceOptions = sourceOptions();
        const auto& bucket = request->dstBucket;
        const auto& srcBucket = request->srcBucket;
        auto remove = [&deleteOptions, &bucket, &failures, &keptMutex, &kept](const StringPtr& from,
                                                                              const StringPtr& to) {
            WdcDeleteObjectInnerCall deletion(deleteOptions);
            deletion.setBucket(bucket);
            deletion.setObject(to);
            auto own = std::make_shared<WdcStoreHandleCtx>();
            deletion.execute(own);
            if (own->isOk() || answeredNoSuchKey(*own)) return;
            failures.add(*to, *own);
            std::lock_guard lock(keptMutex);
            kept->emplace(from, to);
        };
        for (const auto& [from, to] : *copied) {
            group.run([&remove, from = from, to = to] { remove(from, to); });
        }
        // A copy whose outcome is unclear goes only when the object at its destination is
        // shown to be this copy: what another writer stored there stays.
        for (const auto& [from, to] : *unsettled) {
            group.run([&, from = from, to = to] {
                std::shared_ptr<WdcStoreHandleCtx> look;
                const auto verdict = lookAtCopy(deleteOptions, bucket, to, headSourceOptions, srcBucket, from, look);
                switch (verdict) {
                    case AtDestination::ThisCopy:
                        remove(from, to);
                        return;
                    case AtDestination::Gone:
                        return;
                    case AtDestination::Unread: {
                        failures.add(*to, *look);
                        std::lock_guard lock(keptMutex);
                        kept->emplace(from, to);
                        return;
                    }
                    case AtDestination::Other:
                    case AtDestination::NotShown:
                        foreign.add(*to, 0, leftCopyReason(verdict, *from));
                        return;
                }
            });
        }
        group.wait();
    }
    copied = kept;
    for (const auto& [key, why] : leftInPlace) foreign.add(key, 0, why);
    const auto left = failures.sorted();
    const auto others = foreign.sorted();
    if (left.empty() && others.empty()) return;
    // The copy's failure stays the outcome; what is still below the destination is named.
    const auto status = ctx->getStatus();
    std::string message = status && status->message ? *status->message : std::string();
    if (!left.empty()) {
        message += "; the copies made could not all be removed:";
        for (const auto& failure : left) {
            message += " " + failure.key + " (" + std::to_string(failure.code) + " " + failure.message + ")";
        }
    }
    if (!others.empty()) {
        message += "; left in place below the destination:";
        for (const auto& other : others) message += " " + other.key + " (" + other.message + ")";
    }
    refuseCopyPath(ctx, status ? status->code : WdoCode::IOError, message);
}

void WdcCopyPathInnerCall::cleanSources(std::shared_ptr<WdcStoreHandleCtx>& ctx, const StringPtr& src) {
    if (request->atomic) {
        WdcDeleteObjectInnerCall deletion(sourceOptions());
        deletion.setBucket(request->srcBucket);
        deletion.setObject(src);
        deletion.execute(ctx);
    } else {
        auto objects = std::make_shared<WdcDeleteFilesInnerCall::SummaryList>();
        for (const auto& [from, to] : *copied) {
            auto summary = std::make_shared<WdoObjectSummary>();
            summary->setKey(from);
            objects->push_back(summary);
        }
        WdcDeleteFilesInnerCall deletion(sourceOptions());
        deletion.setBucket(request->srcBucket);
        deletion.setObjects(objects);
        deletion.setQuiet(request->quiet);
        deletion.setDeleteVersions(request->cleanSrcVersions);
        deletion.execute(ctx);
    }
    // Sources left in place keep their parent a directory; the failure is the outcome.
    if (!ctx->isOk()) return;
    keepParentMarker(ctx, src);
}

void WdcCopyPathInnerCall::keepParentMarker(std::shared_ptr<WdcStoreHandleCtx>& ctx, const StringPtr& src) {
    const auto parent = WdcUtils::getParent(src);
    const auto parentKey = WdcUtils::maybeAddTrailingSlash(WdcUtils::pathToKvyPath(parent));
    if (parentKey->empty()) return;
    // A marker that is there keeps its meta info (owner, permission, attributes).
    WdcHeadObjectInnerCall head(options);
    head.setBucket(request->srcBucket);
    head.setObject(parentKey);
    head.execute(ctx);
    if (ctx->isOk()) return;
    if (ctx->getStatus()->code != WdoCode::FileNotFound) {
        VLOG(1) << "Failed to create parent " << *parent << " of " << *src;
        return;
    }
    ctx->clear();
    WdcPutObjectInnerCall marker(options);
    marker.setBucket(request->srcBucket);
    marker.setObject(parentKey);
    marker.setBody(copyPathText(""));
    marker.setForbidOverwrite(true);
    marker.execute(ctx);
    if (ctx->isOk()) return;
    // Written by someone else in the meantime: the parent is a directory, as wanted.
    if (wdcRefusedAsPresent(*ctx)) {
        ctx->clear();
        return;
    }
    VLOG(1) << "Failed to create parent " << *parent << " of " << *src;
}
