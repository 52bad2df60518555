#include "wirax-cloud/core/io/WdcAppendableWriter.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomAnswerCheck.h"
#include "wirax-base/core/WcomCrc64.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcUrl.h"
#include "wirax-cloud/core/object/WdcConditionalWrite.h"
#include "wirax-cloud/core/object/WdcObjectHttpOptions.h"
#include "wirax-cloud/core/object/WdcObjectIdentity.h"
#include "wirax-cloud/core/object/call/WdcDeleteObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcGetObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcHeadObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcKvyAppendObjectCall.h"
#include "wirax-cloud/core/object/call/WdcKvyGetObjectTaggingCall.h"
#include "wirax-cloud/core/object/call/WdcKvyPutObjectTaggingCall.h"
#include "wirax-cloud/core/object/call/WdcPutObjectInnerCall.h"
#include "wirax-cloud/core/object/response/WdcGetObjectInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcHeadObjectInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyAppendObjectResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyGetObjectTaggingResponse.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

// The answer headers of an object's user metadata (the file meta info among them), its
// storage class and its content type, as lower-case names.
constexpr std::string_view kUserMetaPrefix = "x-kvy-meta-";
constexpr std::string_view kStorageClassHeader = "x-kvy-storage-class";
constexpr std::string_view kContentTypeHeader = "content-type";

std::string awText(const StringPtr& text) { return text ? *text : std::string("<null>"); }

}  // namespace

WdcAppendableWriter::WdcAppendableWriter(std::shared_ptr<WdcObjectHttpOptions> options,
                                         std::shared_ptr<WdcStoreConfig> /*config*/, int64_t startPosition,
                                         std::optional<uint64_t> startCrc64, bool appendableObject)
    : options_(std::move(options)), appendableObject_(appendableObject) {
    if (startPosition < 1) {
        newObject_ = true;
    } else {
        position_ = startPosition;
        crc64_ = startCrc64.value_or(0);
        crcKnown_ = startCrc64.has_value();
    }
}

void WdcAppendableWriter::init(Ctx ctx, StringPtr path, StringPtr storageClass, StringPtr checksum,
                               bool /*createParent*/, StringPtr /*metricsLabel*/) {
    if (!path || path->empty()) {
        ctx->setError(WdoCode::InvalidParameter, "WobjAppendableWriter path is empty.");
        return;
    }
    path_ = path;
    auto url = std::make_shared<WdcUrl>(path);
    auto parseCtx = std::make_shared<WdcStoreHandleCtx>();
    url->init(parseCtx);
    if (!parseCtx->isOk()) {
        ctx->setError(WdoCode::InvalidParameter, "WobjAppendableWriter path is not valid.");
        return;
    }
    storageClass_ = std::move(storageClass);
    checksum_ = checksum;
    checksumToSend_ = checksum ? checksum : std::make_shared<std::string>();
    bucket_ = url->bucket;
    key_ = url->objectPath;
    VLOG(99) << "Sdk appendable writer initialized successfully for " << awText(key_) << ", storageClass "
             << awText(storageClass_) << ", checksum " << awText(checksum_);
    if (newObject_) write(ctx, "", 0);
}

bool WdcAppendableWriter::convert(const Ctx& ctx) {
    auto content = std::make_shared<std::string>(static_cast<size_t>(position_), '\0');
    WdcGetObjectInnerCall get(options_);
    get.setBucket(bucket_);
    get.setObject(key_);
    get.setOffset(0, position_);
    // The call checks that exactly the asked range came back.
    get.setRespBodyView(content->data(), content->size());
    auto getCtx = std::make_shared<WdcStoreHandleCtx>();
    get.execute(getCtx);
    if (!getCtx->isOk()) {
        latch(ctx, getCtx, "");
        return false;
    }
    // What the object is besides its bytes goes back with them should the conversion fail:
    // user metadata, storage class, content type and tags.
    convertedMeta_ = std::make_shared<WdcObjectHttpOptions::HeaderMap>();
    convertedClass_.reset();
    convertedType_.reset();
    for (const auto& [name, value] : get.getResponse()->getHeaders()) {
        if (!value) continue;
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower.starts_with(kUserMetaPrefix)) {
            convertedMeta_->emplace(std::move(lower), value);
        } else if (lower == kStorageClassHeader) {
            convertedClass_ = value;
        } else if (lower == kContentTypeHeader) {
            convertedType_ = value;
        }
    }
    WdcKvyGetObjectTaggingCall tagging(options_);
    tagging.setBucket(bucket_);
    tagging.setObject(key_);
    auto taggingCtx = std::make_shared<WdcStoreHandleCtx>();
    tagging.execute(taggingCtx);
    if (!taggingCtx->isOk()) {
        latch(ctx, taggingCtx, "");
        return false;
    }
    // The tags go back as the store keeps them, a text that does not percent-decode too.
    convertedTags_ = tagging.getResponse() ? tagging.getResponse()->getTagPairAsStored() : nullptr;
    auto removeCtx = removeObject();
    if (!removeCtx->isOk()) {
        // The delete may have happened all the same: the content goes back unless the
        // object is still there.
        latch(ctx, removeCtx, putBack(*content, true, {}));
        return false;
    }
    converted_ = std::move(content);
    newObject_ = true;
    crc64_ = 0;
    crcKnown_ = true;
    return true;
}

std::string WdcAppendableWriter::putBack(const std::string& content, bool onlyIfGone, std::string_view appended) {
    for (bool again = false;; again = true) {
        std::string failure;
        WdcWriteRefusal refusal = WdcWriteRefusal::Unclear;
        if (putOnce(content, failure, refusal)) return tagsBack("; the object's content was put back");
        // Refused or unclear, the put leaves the key holding an object or nothing. The object
        // may be the old one (its delete never happened), this put's own (stored, its answer
        // lost) or, after an append whose outcome is unclear, this writer's append: the first
        // two need nothing more; the append is removed and the old content put in its place,
        // once. Anything else is another writer's and stays. A refusal with no earlier send
        // that may have been stored stored nothing: no object at the key is this put's,
        // whatever its bytes, and one of the old bytes is the old object only where its
        // delete may not have happened.
        const bool storedNothing = refusal == WdcWriteRefusal::NothingStored || refusal == WdcWriteRefusal::KeyTaken;
        const bool taken = refusal == WdcWriteRefusal::KeyTaken || refusal == WdcWriteRefusal::TakenWhenSentAgain;
        const std::string_view ownOld = storedNothing && !onlyIfGone ? std::string_view() : content;
        const std::string_view ownAppend = again ? std::string_view() : appended;
        std::string unknown;
        auto found = objectAtKey(ownOld, onlyIfGone, ownAppend, unknown);
        // Refused because the key held an object, with no earlier send that may have been
        // stored, when nothing of this writer's can be there: that object is another
        // writer's, read or not.
        if (found == Found::kUnknown && refusal == WdcWriteRefusal::KeyTaken && ownOld.empty() && ownAppend.empty()) {
            found = Found::kOther;
        }
        switch (found) {
            case Found::kNone:
                // Refused because the key held an object, and found free right after: another
                // client removed that object in between.
                if (taken) {
                    return notPutBack("the put was refused because the key held an object (" + failure +
                                      "), and the key was found free right after: another client removed it");
                }
                return notPutBack(failure);
            case Found::kOld:
                // The old object left in place by a delete that did not happen, or another
                // writer's of its bytes: the put stored nothing, so no tags go on it.
                if (storedNothing) return "";
                return tagsBack(onlyIfGone && !again ? "" : "; the object's content was put back");
            case Found::kOther:
                // Refused, with no earlier send that may have been stored, for another reason
                // than the object: that reason is why nothing was put back.
                if (refusal == WdcWriteRefusal::NothingStored) return notPutBack(failure);
                LOG(ERROR) << "The content of " << awText(key_)
                           << " was not put back after a failed conversion: the key holds another writer's object";
                return "; the old content was not put back because the key holds another writer's object";
            case Found::kUnknown:
                return notPutBack(unknown);
            case Found::kAppended:
                break;
        }
        auto removeCtx = removeObject();
        if (!removeCtx->isOk()) {
            auto message = removeCtx->getErrMsg();
            return notPutBack("the key holds this writer's failed append, which could not be removed: " +
                              (message ? *message : std::string("<null>")));
        }
    }
}

std::shared_ptr<WdcStoreHandleCtx> WdcAppendableWriter::removeObject() {
    WdcDeleteObjectInnerCall remove(options_);
    remove.setBucket(bucket_);
    remove.setObject(key_);
    auto removeCtx = std::make_shared<WdcStoreHandleCtx>();
    remove.execute(removeCtx);
    return removeCtx;
}

bool WdcAppendableWriter::putOnce(const std::string& content, std::string& failure, WdcWriteRefusal& refusal) {
    auto putOptions = options_;
    if ((convertedMeta_ && !convertedMeta_->empty()) || convertedType_) {
        putOptions = std::make_shared<WdcObjectHttpOptions>(options_);
        auto headers = std::make_shared<WdcObjectHttpOptions::HeaderMap>();
        if (const auto own = options_->getRequestHeaders()) *headers = *own;
        if (convertedMeta_) {
            for (const auto& [name, value] : *convertedMeta_) (*headers)[name] = value;
        }
        // The request's own Content-Type is replaced under its exact name.
        if (convertedType_) (*headers)["Content-Type"] = convertedType_;
        putOptions->setRequestHeaders(headers);
    }
    WdcPutObjectInnerCall put(putOptions);
    put.setBucket(bucket_);
    put.setObject(key_);
    put.setBodyView(content);
    if (convertedClass_ && !convertedClass_->empty()) put.setStorageClass(convertedClass_);
    // An object another writer stored after the conversion's delete wins over the old one.
    put.setForbidOverwrite(true);
    auto putCtx = std::make_shared<WdcStoreHandleCtx>();
    put.execute(putCtx);
    if (putCtx->isOk()) return true;
    auto message = putCtx->getErrMsg();
    failure = message ? *message : std::string("<null>");
    refusal = wdcReadRefusal(*putCtx, put.mayHaveStoredBefore());
    return false;
}

WdcAppendableWriter::Found WdcAppendableWriter::objectAtKey(std::string_view old, bool oldMayBeInPlace,
                                                            std::string_view appended, std::string& text) {
    WdcHeadObjectInnerCall head(options_);
    head.setBucket(bucket_);
    head.setObject(key_);
    auto headCtx = std::make_shared<WdcStoreHandleCtx>();
    head.execute(headCtx);
    if (headCtx->getStatus()->code == WdoCode::FileNotFound) return Found::kNone;
    if (!headCtx->isOk() || !head.getResponse()) {
        auto message = headCtx->getErrMsg();
        text = "the object the key holds could not be read: " + (message ? *message : std::string("<null>"));
        return Found::kUnknown;
    }
    // Whether the object is bytes this writer sent is the identity rule's to say.
    const auto found = wdcPrintOfHead(*head.getResponse());
    auto oldPrint = wdcPrintOfBytes(old);
    oldPrint.storedWhole = !oldMayBeInPlace;
    const auto asOld = old.empty() ? WdcObjectIdentity::Other : wdcCompareObjects(oldPrint, found);
    if (asOld == WdcObjectIdentity::Same) return Found::kOld;
    const auto own = appended.empty() ? WdcObjectIdentity::Other : wdcCompareObjects(wdcPrintOfBytes(appended), found);
    if (own == WdcObjectIdentity::Same) return Found::kAppended;
    if (asOld == WdcObjectIdentity::NotShown || own == WdcObjectIdentity::NotShown) {
        text = "the key holds an object not shown to be this writer's (neither its ETag nor its CRC-64 compares)";
        return Found::kUnknown;
    }
    return Found::kOther;
}

bool WdcAppendableWriter::appendShownAtKey(std::string_view body, std::string& why) {
    WdcHeadObjectInnerCall head(options_);
    head.setBucket(bucket_);
    head.setObject(key_);
    auto headCtx = std::make_shared<WdcStoreHandleCtx>();
    head.execute(headCtx);
    const auto found = head.getResponse();
    if (!headCtx->isOk() || !found) {
        auto message = headCtx->getErrMsg();
        why = "the object the key holds could not be read: " + (message ? *message : std::string("<null>"));
        return false;
    }
    const int64_t length = static_cast<int64_t>(body.size());
    if (found->isSizeKnown() && found->getSize() == position_) {
        // Nothing was appended: the failure stands as it came.
        return false;
    }
    if (!found->isSizeKnown() || found->getSize() != position_ + length) {
        why = "the object the key holds does not show this append by its length";
        return false;
    }
    if (!options_ || !options_->getEnableCrc64()) {
        why = "the object the key holds has this append's length, and no CRC-64 is checked";
        return false;
    }
    const uint64_t expected = WcomCrc64::CalcCrc(crc64_, body.data(), body.size());
    switch (wcomCheckCrc64(crcKnown_ ? std::optional<uint64_t>(expected) : std::nullopt, found->getChecksumCrc64())) {
        case WcomCheck::Pass:
            crc64_ = expected;
            return true;
        case WcomCheck::Fail:
            why = "the object the key holds has this append's length but not its CRC-64";
            return false;
        case WcomCheck::Unknown:
            break;
    }
    why = "the object the key holds has this append's length, and its CRC-64 is unknown";
    return false;
}

std::string WdcAppendableWriter::notPutBack(const std::string& why) {
    LOG(ERROR) << "Failed to put back the content of " << awText(key_) << " after a failed conversion: " << why;
    return "; the object's content could not be put back: " + why;
}

std::string WdcAppendableWriter::tagsBack(const std::string& done) {
    if (!convertedTags_ || convertedTags_->empty()) return done;
    WdcKvyPutObjectTaggingCall tagging(options_);
    tagging.setBucket(bucket_);
    tagging.setObject(key_);
    // Every tag read goes back, one with an empty value too.
    tagging.setTagPairAsStored(convertedTags_);
    auto taggingCtx = std::make_shared<WdcStoreHandleCtx>();
    tagging.execute(taggingCtx);
    if (taggingCtx->isOk()) return done;
    auto message = taggingCtx->getErrMsg();
    const std::string text = message ? *message : std::string("<null>");
    LOG(ERROR) << "Failed to put back the tags of " << awText(key_) << " after a failed conversion: " << text;
    return (done.empty() ? std::string("; the object's content is there") : done) +
           ", its tags could not be put back: " + text;
}

void WdcAppendableWriter::latch(const Ctx& ctx, const std::shared_ptr<WdcStoreHandleCtx>& cause,
                                const std::string& aftermath) {
    auto message = cause->getErrMsg();
    failCode_ = cause->getStatus()->code;
    failMessage_ = (message ? *message : std::string("<null>")) + aftermath;
    ctx->setError(failCode_, std::make_shared<std::string>(failMessage_));
}

bool WdcAppendableWriter::reportFailure(const Ctx& ctx) const {
    if (failCode_ != 0) {
        ctx->setError(kAlreadyFailedCode,
                      std::make_shared<std::string>(std::string(kAlreadyFailedMessage) + ": " + failMessage_));
        return true;
    }
    if (failed_) {
        ctx->setError(kAlreadyFailedCode, kAlreadyFailedMessage);
        return true;
    }
    return false;
}

void WdcAppendableWriter::flush(Ctx ctx) { reportFailure(ctx); }

void WdcAppendableWriter::close(Ctx ctx, bool) { reportFailure(ctx); }

void WdcAppendableWriter::directUpload(Ctx ctx, const char* data, int64_t length) {
    // On an append stream the bytes go where every write goes: after what is there.
    write(std::move(ctx), data, length);
}

void WdcAppendableWriter::write(Ctx ctx, const char* data, int64_t length) {
    if (reportFailure(ctx)) return;
    if (!key_) {
        ctx->setError(WdoCode::InvalidParameter, "WobjAppendableWriter path is empty.");
        return;
    }
    if (length < 0 || (length > 0 && data == nullptr)) {
        ctx->setError(WdoCode::InvalidArgument,
                      std::make_shared<std::string>("Invalid write length " + std::to_string(length)));
        return;
    }
    if (!appendableObject_ && position_ != 0 && !convert(ctx)) return;
    WdcKvyAppendObjectCall call(options_);
    call.setBucket(bucket_);
    call.setObject(key_);
    std::string_view body(data ? data : "", static_cast<size_t>(length));
    std::string joined;
    if (converted_) {
        joined.reserve(converted_->size() + body.size());
        joined.append(*converted_).append(body);
        body = joined;
        call.setPosition(std::make_shared<std::string>("0"));
    } else {
        call.setPosition(std::make_shared<std::string>(std::to_string(position_)));
    }
    call.setBodyView(body);
    if (newObject_) {
        if (storageClass_ && !storageClass_->empty()) call.setStorageClass(storageClass_);
        if (!checksumToSend_->empty()) call.setChecksum(checksumToSend_);
    }
    auto callCtx = std::make_shared<WdcStoreHandleCtx>();
    call.execute(callCtx);
    if (!callCtx->isOk()) {
        auto message = callCtx->getErrMsg();
        LOG(WARNING) << "Failed to append to " << awText(key_) << "," << awText(message);
        if (converted_) {
            // The old object is deleted: the old content goes back where the key is free, or
            // holds this append when it may have landed, and the writer stays failed. A
            // refusal with no earlier send that may have been stored (none whose answer was
            // lost or a server error) stored nothing of it: no object at the key is this
            // append, whatever its bytes.
            auto content = std::move(converted_);
            const auto refusal = wdcReadRefusal(*callCtx, call.mayHaveStoredBefore());
            const bool mayHaveLanded =
                refusal != WdcWriteRefusal::NothingStored && refusal != WdcWriteRefusal::KeyTaken;
            latch(ctx, callCtx, putBack(*content, false, mayHaveLanded ? body : std::string_view()));
            return;
        }
        // Whatever the failure, the writer stays failed: a later append at the same position
        // would succeed and leave the object without these bytes behind a success.
        const auto refusal = wdcReadRefusal(*callCtx, call.mayHaveStoredBefore());
        if (refusal == WdcWriteRefusal::NothingStored || refusal == WdcWriteRefusal::KeyTaken) {
            latch(ctx, callCtx, "");
            return;
        }
        // A send that may have been stored (its answer lost, a server error, a refusal of a
        // resend after one): the object's new length and CRC-64 show whether it holds this
        // append, and when nothing shows it the outcome is unknown, never a refusal.
        std::string why;
        if (!appendShownAtKey(body, why)) {
            if (why.empty()) {
                latch(ctx, callCtx, "");
            } else {
                failed_ = true;
                const auto message = callCtx->getErrMsg();
                const auto unsettled =
                    wdcUnsettledWriteStatus("AppendObject " + awText(key_) + " at " + std::to_string(position_),
                                            why + " (" + (message ? *message : std::string("<null>")) + ")");
                ctx->setError(unsettled->code, unsettled->message);
            }
            return;
        }
        VLOG(1) << "The append to " << awText(key_) << " had an unclear outcome; the object holds it";
    }
    if (callCtx->isOk() && options_ && options_->getEnableCrc64()) {
        crc64_ = WcomCrc64::CalcCrc(crc64_, body.data(), body.size());
        const std::string client = std::to_string(crc64_);
        const StringPtr server = call.getResponse() ? call.getResponse()->getChecksumCrc64() : nullptr;
        // An answer without a single CRC-64 checks nothing: the append goes on as with a store
        // that gives none.
        if (wcomCheckCrc64(crcKnown_ ? std::optional<uint64_t>(crc64_) : std::nullopt, server) == WcomCheck::Fail) {
            // The append is in the store, but the writer cannot say what it holds: no
            // later append may build on it.
            failed_ = true;
            ctx->setError(1005, std::make_shared<std::string>("AppendObject crc64 mismatch, [ClientChecksum]: " +
                                                              client + ", [ServerChecksum]: " + *server));
            return;
        }
    }
    if (converted_) {
        position_ = static_cast<int64_t>(converted_->size()) + length;
        converted_.reset();
    } else {
        position_ += length;
    }
    // Whatever an append succeeded on is an appendable object: later writes append to it
    // directly instead of converting it again.
    appendableObject_ = true;
    newObject_ = false;
    VLOG(99) << "Sdk appendable writer append " << body.size() << " bytes to " << awText(key_);
}
