#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"

#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-store/core/WdoStrUtil.h"

WfsFileStatus::WfsFileStatus() : backendLocation(WfsConstant::KVY_DEFAULT_BACKEND_LOCATION_PTR) {}

WfsFileStatus::WfsFileStatus(int64_t length_, bool isdir_, int32_t replication_, int64_t blockSize_,
                             int64_t modificationTime_, int64_t accessTime_,
                             std::shared_ptr<WdoFilePermission> permission_, StringPtr owner_, StringPtr group_,
                             StringPtr path, uint64_t fileId_, int32_t childrenNum_, int64_t deltaGeneration_,
                             StringPtr backendLocation_)
    : localName(std::move(path)),
      length(length_),
      isdir(isdir_),
      replication(static_cast<int16_t>(replication_)),
      blockSize(blockSize_),
      modificationTime(modificationTime_),
      accessTime(accessTime_),
      permission(std::move(permission_)),
      owner(owner_ ? std::move(owner_) : std::make_shared<std::string>()),
      group(group_ ? std::move(group_) : std::make_shared<std::string>()),
      fileId(fileId_),
      childrenNum(childrenNum_),
      storagePolicy(WfsConstant::BLOCK_STORAGE_POLICY_ID_UNSPECIFIED),
      deltaGeneration(deltaGeneration_),
      backendLocation(backendLocation_ && !backendLocation_->empty() ? std::move(backendLocation_)
                                                                     : WfsConstant::KVY_DEFAULT_BACKEND_LOCATION_PTR) {}

WfsFileStatus::WfsFileStatus(int64_t length_, bool isdir_, int32_t replication_, int64_t blockSize_,
                             int64_t modificationTime_, int64_t accessTime_, int16_t mode, StringPtr owner_,
                             StringPtr group_, StringPtr path, uint64_t fileId_, int32_t childrenNum_,
                             int64_t deltaGeneration_, StringPtr backendLocation_)
    : WfsFileStatus(length_, isdir_, replication_, blockSize_, modificationTime_, accessTime_,
                    std::make_shared<WdoFilePermission>(mode >= 0 ? mode : (isdir_ ? 0777 : 0666)), std::move(owner_),
                    std::move(group_), std::move(path), fileId_, childrenNum_, deltaGeneration_,
                    std::move(backendLocation_)) {}

void WfsFileStatus::setSymlink(StringPtr target) {
    if (target && !target->empty()) {
        symlink = std::move(target);
    }
}

WfsFileStatus::StringPtr WfsFileStatus::getFullName(const StringPtr& parent) const {
    if (fullName && !fullName->empty()) {
        return fullName;
    }
    if (localName && !localName->empty()) {
        auto result = std::make_shared<std::string>(wcomOrNull(parent));
        if (!parent || !WdoStrUtil::endsWith(parent->c_str(), "/")) {
            result->append("/");
        }
        result->append(*localName);
        return result;
    }
    return parent;
}

std::string WfsFileStatus::toString() const {
    // A name or location given as a URL may carry user info (credentials): never printed.
    auto url = [&](const StringPtr& s) { return WcomSecretMask::maskUrlSecrets(wcomOrNull(s)); };
    std::string out = "[ InodeInfo " + url(localName);
    out += " id " + std::to_string(fileId);
    out += " size " + std::to_string(length);
    out += " children " + std::to_string(childrenNum);
    out += std::string(" type ") + (isdir ? "Directory" : "File");
    out += " at/mt " + std::to_string(accessTime) + "/" + std::to_string(modificationTime);
    out += " o/g " + wcomOrNull(owner) + "/" + wcomOrNull(group);
    out += " delta " + std::to_string(deltaGeneration);
    out += " loc " + url(backendLocation);
    out += " storagePolicy " + std::to_string(storagePolicy);
    out += " fsState " + std::to_string(fsState);
    out += " storageState " + std::to_string(storageState);
    out += " ]";
    return out;
}
