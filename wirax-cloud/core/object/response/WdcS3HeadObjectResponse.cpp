#include "wirax-cloud/core/object/response/WdcS3HeadObjectResponse.h"

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcS3Utils.h"

void WdcS3HeadObjectResponse::parseXml(HeaderMap& headers) {
    readLength(headers, "Content-Length");
    etag = WdcS3Utils::getHeaderStr(headers, "ETag", std::make_shared<std::string>());
    versionId = WdcS3Utils::getHeaderStr(headers, "x-amz-version-id", std::make_shared<std::string>());
    lastModifyTime = WdcS3Utils::getHeaderTimeStamp(headers, "Last-Modified");
    auto restore = headers.find("x-amz-restore");
    if (restore != headers.end()) readRestoreHeader(restore->second, false);
    storageClass = WdcS3Utils::getHeaderStr(headers, "x-amz-storage-class", std::make_shared<std::string>("STANDARD"));
    checksumCrc32 = WdcS3Utils::getHeaderStr(headers, "x-amz-meta-hash-crc32ecma", std::make_shared<std::string>());
    // The meta info the S3 writes send, in the same form as the Kvy dialect's: an update
    // (owner, permission, attributes) starts from it, so no field it holds is lost.
    auto meta = WdcS3Utils::getHeaderStr(headers, "x-amz-meta-wirax", std::make_shared<std::string>());
    if (!meta->empty()) {
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        metaInfo = WdcKvyUtils::fileMetaInfoFromJsonString(ctx, meta);
        if (!ctx->isOk()) LOG(ERROR) << "Failed to parse json WdoString: " << WdcUtils::escapeControl(*meta);
    }
}
