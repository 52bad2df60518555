#include "wirax-cloud/core/object/response/WdcKvyHeadObjectResponse.h"

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"

void WdcKvyHeadObjectResponse::parseXml(HeaderMap& headers) {
    // Every HEAD answer is read this way: the names are made once, and a default only for a
    // header that is missing (a fresh text each time, as callers may change it).
    static const std::string kContentLength = "Content-Length", kEtag = "ETag", kLastModified = "Last-Modified",
                             kRestore = "x-kvy-restore", kNextPosition = "x-kvy-next-append-position",
                             kStorageClass = "x-kvy-storage-class", kCrc32 = "x-kvy-meta-hash-crc32ecma",
                             kCrc64 = "x-kvy-hash-crc64ecma", kMd5 = "Content-MD5", kVersionId = "x-kvy-version-id",
                             kObjectType = "x-kvy-object-type", kMeta = "x-kvy-meta-wirax";
    const auto header = [&headers](const std::string& name, const char* fallback = "") {
        auto value = WdcKvyUtils::getHeaderStr(headers, name, nullptr);
        return value ? value : std::make_shared<std::string>(fallback);
    };
    size = WdcKvyUtils::getHeaderInt64(headers, kContentLength);
    etag = header(kEtag);
    lastModifyTime = WdcKvyUtils::getHeaderTimeStamp(headers, kLastModified);
    auto restore = headers.find(kRestore);
    if (restore != headers.end()) readRestoreHeader(restore->second, true);
    nextPosition = header(kNextPosition, "0");
    storageClass = header(kStorageClass, "Standard");
    checksumCrc32 = header(kCrc32);
    checksumCrc64 = header(kCrc64);
    checksumMd5 = header(kMd5);
    versionId = header(kVersionId);
    auto type = header(kObjectType, "Normal");
    objectTypeCode = *type == "Appendable"  ? APPENDABLE
                     : *type == "Multipart" ? MULTIPART
                     : *type == "Symlink"   ? SYMLINK
                                            : NORMAL;
    auto meta = header(kMeta);
    if (!meta->empty()) {
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        metaInfo = WdcKvyUtils::fileMetaInfoFromJsonString(ctx, meta);
        if (!ctx->isOk()) LOG(ERROR) << "Failed to parse json WdoString: " << WdcUtils::escapeControl(*meta);
    }
}
