#include "wirax-cloud/core/object/call/WdcCompleteMultipartUploadInnerCall.h"

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/object/WdcConditionalWrite.h"
#include "wirax-cloud/core/object/WdcObjectIdentity.h"
#include "wirax-cloud/core/object/call/WdcHeadObjectInnerCall.h"
#include "wirax-cloud/core/object/request/WdcKvyCompleteMultipartUploadRequest.h"
#include "wirax-cloud/core/object/request/WdcS3CompleteMultipartUploadRequest.h"
#include "wirax-cloud/core/object/response/WdcHeadObjectInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyCompleteMultipartUploadResponse.h"
#include "wirax-cloud/core/object/response/WdcS3CompleteMultipartUploadResponse.h"
#include "wirax-store/core/WdoObjectPartInfo.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStrUtil.h"

namespace {

std::string_view completeUnquoted(std::string_view etag) {
    if (etag.size() >= 2 && etag.front() == '"' && etag.back() == '"') etag = etag.substr(1, etag.size() - 2);
    return etag;
}

int completeHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The ETag a store gives the object assembled from these parts, in this order: the MD5 of
// the parts' MD5s, '-' and the number of parts. Empty when a part's ETag is not an MD5 in
// hexadecimal (the object's ETag then cannot be foretold).
std::string completeMultipartEtag(const WdcCompleteMultipartUploadInnerCall::PartList* parts) {
    if (parts == nullptr || parts->empty()) return std::string();
    std::string digests;
    digests.reserve(parts->size() * 16);
    for (const auto& part : *parts) {
        if (!part || !part->etag) return std::string();
        const std::string_view hex = completeUnquoted(*part->etag);
        if (hex.size() != 32) return std::string();
        for (size_t i = 0; i < hex.size(); i += 2) {
            const int high = completeHexDigit(hex[i]);
            const int low = completeHexDigit(hex[i + 1]);
            if (high < 0 || low < 0) return std::string();
            digests.push_back(static_cast<char>(high * 16 + low));
        }
    }
    const auto digest = WdcUtils::md5(reinterpret_cast<const unsigned char*>(digests.data()), digests.size());
    return *WdcUtils::toHex(*digest, false) + "-" + std::to_string(parts->size());
}

}  // namespace

WdcCompleteMultipartUploadInnerCall::WdcCompleteMultipartUploadInnerCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)) {
    if (options->getObjectType() == WDC_OBJECT_TYPE_S3) {
        request = std::make_shared<WdcS3CompleteMultipartUploadRequest>("POST");
        response = std::make_shared<WdcS3CompleteMultipartUploadResponse>();
    } else {
        request = std::make_shared<WdcKvyCompleteMultipartUploadRequest>("POST");
        response = std::make_shared<WdcKvyCompleteMultipartUploadResponse>();
    }
    request->setOperation(WDC_OP_COMPLETE_MULTIPART_UPLOAD);
    initRequestWithOptions(request);
}

WdcCompleteMultipartUploadInnerCall::~WdcCompleteMultipartUploadInnerCall() {
    response.reset();
    request.reset();
}

void WdcCompleteMultipartUploadInnerCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }
void WdcCompleteMultipartUploadInnerCall::setObject(StringPtr key) { request->setObject(std::move(key)); }
void WdcCompleteMultipartUploadInnerCall::setUploadId(StringPtr uploadId) { request->setUploadId(std::move(uploadId)); }
void WdcCompleteMultipartUploadInnerCall::setParts(std::shared_ptr<PartList> parts) {
    request->setParts(std::move(parts));
}
void WdcCompleteMultipartUploadInnerCall::setEncodingType(StringPtr encodingType) {
    if (encodingType && !encodingType->empty()) request->setEncodingType(std::move(encodingType));
}
void WdcCompleteMultipartUploadInnerCall::setForbidOverwrite(bool forbidOverwrite) {
    request->setForbidOverwrite(forbidOverwrite);
}

void WdcCompleteMultipartUploadInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    const auto object = request->getObject();
    const auto bucket = request->getBucket();
    const auto uploadId = request->getUploadId();
    const auto where = [&] { return "object " + shown(object) + " from bucket " + shown(bucket); };
    bool adopted = false;
    const Exchange exchange{
        .what = [&] { return "CompleteMultipartUpload " + where() + " uploadId " + shown(uploadId); },
        .start = [&] { return "CompleteMultipartUpload " + where(); },
        .prepare =
            [&] {
                request->prepareRequest(ctx);
                return ctx->isOk();
            },
        // An attempt sent again after one that may have been stored (a lost answer, a server
        // error) may be told NoSuchUpload because that one completed the upload; a complete
        // that forbids overwriting may be refused after such a send because it stored these
        // parts, or fail without a clear refusal. The key then tells: the object assembled from
        // these parts is this complete's; a key whose object cannot be read, or whose ETag is
        // not answered, leaves the outcome unknown.
        .settle =
            [&] {
                const auto said = std::dynamic_pointer_cast<WdcObjectStatus>(response->getStatus());
                const bool storedBefore = wdcMayHaveStoredBefore(*request);
                const bool gone = storedBefore && said && said->errorCode && *said->errorCode == "NoSuchUpload";
                const bool unsettled =
                    request->isForbidOverwrite() && wdcConditionalWriteNeedsReading(*ctx, storedBefore);
                // A server error answered the last send: the store may have completed the upload
                // all the same, and the key shows whether it did. (A time-out is not read back:
                // the store may still be completing it.)
                const bool unclear = said && said->httpStatus >= 500;
                bool unread = false;
                adopted = (gone || unsettled || unclear) && adoptCompletedObject(unread);
                if (!adopted && unread && (gone || unsettled)) {
                    const std::string what = "CompleteMultipartUpload " + where();
                    const std::string why = "the object its key holds could not be read or shows no ETag";
                    if (gone) {
                        ctx->setStatus(wdcUnsettledWriteStatus(what, why));
                    } else {
                        wdcLeaveUnsettled(*ctx, storedBefore, what, why);
                    }
                    if (ctx->getStatus() != response->getStatus()) {
                        response->setStatus(ctx->getStatus()->code, ctx->getStatus()->message);
                        return true;
                    }
                }
                if (adopted && wcomlog::verbosity() >= 2) {
                    LOG(INFO) << requestIdPrefix(response) << "CompleteMultipartUpload " << where() << " uploadId "
                              << shown(uploadId)
                              << ": the upload is gone after a lost answer and the object holds its parts, etag "
                              << shown(response->getEtag());
                }
                return adopted;
            },
        .blankServerTime = true,
    };
    CommonTimer timer;
    if (!runExchange(ctx, request, response, exchange, timer)) return;
    if (!adopted) {
        response->parseXml(response->getHeaders());
        if (!response->parseXml(*response->getBody())) return;
    }
    logSuccess(response, exchange, timer);
}

bool WdcCompleteMultipartUploadInnerCall::adoptCompletedObject(bool& unread) {
    const std::string expected = completeMultipartEtag(request->getParts().get());
    if (expected.empty()) return false;
    WdcHeadObjectInnerCall head(options);
    head.setBucket(request->getBucket());
    head.setObject(request->getObject());
    auto headCtx = std::make_shared<WdcStoreHandleCtx>();
    head.execute(headCtx);
    const auto answer = head.getResponse();
    if (!headCtx->isOk() || !answer) {
        unread = headCtx->getStatus()->code != WdoCode::FileNotFound;
        return false;
    }
    // An ETag the answer did not carry (or carried twice with different values) is unknown:
    // it shows neither this object nor another.
    const auto print = wdcPrintOfHead(*answer);
    if (!print.etag) {
        unread = true;
        return false;
    }
    const std::string etag(completeUnquoted(*print.etag));
    if (!WdoStrUtil::equalsIgnoreCase(etag, expected)) return false;
    response->adoptObject(request->getBucket(), request->getObject(), std::make_shared<std::string>(etag),
                          answer->getVersionId(), answer->getChecksumCrc64());
    response->setStatus(0, std::make_shared<std::string>());
    return true;
}
