/*
 * Turns the options of an object copy into headers whose names depend on the dialect, and builds
 * the text that names the copy's source. Each setter writes its header at once, so the object type
 * must be known before the setters run. Those that add metadata also turn on metadataDirective,
 * unless it was set explicitly.
 */
#include "wirax-cloud/core/object/request/WdcCopyObjectInnerRequest.h"

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcS3Utils.h"

WdcCopyObjectInnerRequest::WdcCopyObjectInnerRequest(std::string label) : label(std::move(label)) { setMethod(PUT); }

void WdcCopyObjectInnerRequest::setChecksum(const StringPtr& crc32) {
    if (!crc32 || crc32->empty()) return;
    // A copy keeps the source's metadata unless told to replace it, and a header added here would
    // then have no effect. A directive already set is left alone.
    if (!metadataDirectiveSet) metadataDirective = true;
    setHeader(metaHeader("hash-crc32ecma"), crc32);
}

void WdcCopyObjectInnerRequest::setSourceIfMatch(const StringPtr& etag) {
    // An etag of abc becomes "abc" with the quotes included; one that starts with a quote is
    // passed on as it is.
    if (!etag || etag->empty()) return;
    // The store compares the quoted form it hands out.
    auto quoted = etag->front() == '"' ? etag : std::make_shared<std::string>('"' + *etag + '"');
    setHeader(std::make_shared<std::string>(getObjectType() == WDC_OBJECT_TYPE_S3 ? "x-amz-copy-source-if-match"
                                                                                  : "x-kvy-copy-source-if-match"),
              quoted);
}

void WdcCopyObjectInnerRequest::setUserMeta(const std::string& header, const StringPtr& value) {
    // Only null is skipped. An empty value is still sent, unlike an empty checksum.
    if (!value) return;
    if (!metadataDirectiveSet) metadataDirective = true;
    setHeader(std::make_shared<std::string>(header), value);
}

void WdcCopyObjectInnerRequest::setMetaInfo(const std::shared_ptr<WdoFileMetaInfo>& metaInfo) {
    if (!metaInfo) return;
    // The setter has no context from its caller, so the encoder gets a local one. If encoding
    // fails, the error is logged and the copy goes on without this header.
    auto ctx = std::make_shared<WdcStoreHandleCtx>();
    auto text = WdcKvyUtils::fileMetaInfoToJsonString(ctx, metaInfo);
    if (!ctx->isOk()) {
        auto message = ctx->getStatus()->message;
        LOG(ERROR) << "failed to encode meta info : " << wcomOrNull(message);
        return;
    }
    if (!text || text->empty()) return;
    if (!metadataDirectiveSet) metadataDirective = true;
    setHeader(metaHeader("wirax"), text);
}

WdcCopyObjectInnerRequest::StringPtr WdcCopyObjectInnerRequest::copySourceOf(WdcObjectType dialect,
                                                                             const StringPtr& bucket,
                                                                             const StringPtr& key,
                                                                             const StringPtr& versionId) {
    const bool s3 = dialect == WDC_OBJECT_TYPE_S3;
    // Only the key is encoded, not the bucket. In S3 a null key counts as empty.
    auto encoded = s3 ? WdcS3Utils::urlEncode(key ? key : std::make_shared<std::string>(), "/")
                      : WdcKvyUtils::encodeCopySource(key);
    // Bucket b, key k and version v1 give "/b/k?versionId=v1"; a null bucket gives "//k", and an
    // empty version adds no query.
    std::string text = (bucket ? "/" + *bucket : std::string("/")) + "/" + *encoded;
    if (versionId && !versionId->empty()) {
        text += "?versionId=" + *(s3 ? WdcS3Utils::urlEncode(versionId, "") : WdcKvyUtils::urlEncode(versionId, ""));
    }
    return std::make_shared<std::string>(std::move(text));
}

// The name wirax becomes x-amz-meta-wirax for S3 and x-kvy-meta-wirax otherwise.
WdcCopyObjectInnerRequest::StringPtr WdcCopyObjectInnerRequest::metaHeader(const char* name) const {
    return std::make_shared<std::string>(
        std::string(getObjectType() == WDC_OBJECT_TYPE_S3 ? "x-amz-meta-" : "x-kvy-meta-") + name);
}
