#include "wirax-cloud/core/object/response/WdcKvyHeadObjectResponse.h"

#include <array>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomEmptyTexts.h"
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
    // Missing headers without a default of their own share one block of empty texts, made
    // when the first is missing: each is still a string of its own.
    std::array<std::shared_ptr<std::string>, 6> empty;
    size_t emptyUsed = 0;
    const auto header = [&headers, &empty, &emptyUsed](const std::string& name, const char* fallback = nullptr) {
        auto value = WdcKvyUtils::getHeaderStr(headers, name, nullptr);
        if (value) return value;
        if (fallback || emptyUsed == empty.size()) return std::make_shared<std::string>(fallback ? fallback : "");
        if (emptyUsed == 0) empty = wcomEmptyTexts<6>();
        return std::move(empty[emptyUsed++]);
    };
    readLength(headers, kContentLength);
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
