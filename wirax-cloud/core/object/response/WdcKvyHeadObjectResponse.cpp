#include "wirax-cloud/core/object/response/WdcKvyHeadObjectResponse.h"

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"

void WdcKvyHeadObjectResponse::parseXml(HeaderMap& headers) {
    auto empty = [] { return std::make_shared<std::string>(); };
    size = WdcKvyUtils::getHeaderInt64(headers, "Content-Length");
    etag = WdcKvyUtils::getHeaderStr(headers, "ETag", empty());
    lastModifyTime = WdcKvyUtils::getHeaderTimeStamp(headers, "Last-Modified");
    auto restore = headers.find("x-kvy-restore");
    if (restore != headers.end()) readRestoreHeader(restore->second, true);
    nextPosition = WdcKvyUtils::getHeaderStr(headers, "x-kvy-next-append-position", std::make_shared<std::string>("0"));
    storageClass = WdcKvyUtils::getHeaderStr(headers, "x-kvy-storage-class", std::make_shared<std::string>("Standard"));
    checksumCrc32 = WdcKvyUtils::getHeaderStr(headers, "x-kvy-meta-hash-crc32ecma", empty());
    checksumCrc64 = WdcKvyUtils::getHeaderStr(headers, "x-kvy-hash-crc64ecma", empty());
    checksumMd5 = WdcKvyUtils::getHeaderStr(headers, "Content-MD5", empty());
    versionId = WdcKvyUtils::getHeaderStr(headers, "x-kvy-version-id", empty());
    auto type = WdcKvyUtils::getHeaderStr(headers, "x-kvy-object-type", std::make_shared<std::string>("Normal"));
    objectTypeCode = *type == "Appendable"  ? APPENDABLE
                     : *type == "Multipart" ? MULTIPART
                     : *type == "Symlink"   ? SYMLINK
                                            : NORMAL;
    auto meta = WdcKvyUtils::getHeaderStr(headers, "x-kvy-meta-wirax", empty());
    if (!meta->empty()) {
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        metaInfo = WdcKvyUtils::fileMetaInfoFromJsonString(ctx, meta);
        if (!ctx->isOk()) LOG(ERROR) << "Failed to parse json WdoString: " << WdcUtils::escapeControl(*meta);
    }
}
