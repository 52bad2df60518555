#include "wirax-cloud/core/object/request/WdcKvyPutSymlinkRequest.h"

#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-cloud/core/object/request/WdcMetaInfoHeader.h"

WdcKvyPutSymlinkRequest::WdcKvyPutSymlinkRequest(std::string label)
    : name(std::move(label)), storageClass(std::make_shared<std::string>()), target(std::make_shared<std::string>()) {
    setMethod(PUT);
    addQueryParam(KVY_SYMLINK, std::make_shared<std::string>());
}

void WdcKvyPutSymlinkRequest::setStorageClass(StringPtr value) {
    storageClass = std::move(value);
    if (storageClass && !storageClass->empty()) setHeader(KVY_STORAGE_CLASS_KEY, storageClass);
}

void WdcKvyPutSymlinkRequest::setMetaInfo(std::shared_ptr<WdoFileMetaInfo> meta) {
    if (!meta) return;
    metaInfo = std::move(meta);
    WdcMetaInfoHeader::set(*this, metaInfo, KVY_META_WIRAX_KEY);
}

void WdcKvyPutSymlinkRequest::prepareRequest() {
    setHeader(KVY_SYMLINK_TARGET, WdcKvyUtils::encodeSymlinkTarget(target));
    if (forbidOverwrite) setHeader(KVY_FORBIDDEN_OVERWRITE, std::make_shared<std::string>("true"));
}
