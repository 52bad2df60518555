/*
 * Builds a replica location by copying a datanode and adding a storage id and type; the source
 * must not be null.
 */
#include "wfs-common-nextarch/ccapi/WfsDatanodeInfoWithStorage.h"

WfsDatanodeInfoWithStorage::WfsDatanodeInfoWithStorage(const std::shared_ptr<WfsDatanodeInfo>& from,
                                                       std::shared_ptr<std::string> storageID_, int32_t storageType_)
    : WfsDatanodeInfo(from), storageID(std::move(storageID_)), storageType(storageType_) {
    // The base copy omits these, so they are carried over here; the host-name list and parent stay
    // shared with the source.
    setSoftwareVersion(from->getSoftwareVersion());
    setDependentHostNames(from->getDependentHostNames());
    setLevel(from->getLevel());
    setParent(from->getParent());
}
