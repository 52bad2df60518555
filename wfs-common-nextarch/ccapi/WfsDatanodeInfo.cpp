#include "wfs-common-nextarch/ccapi/WfsDatanodeInfo.h"

#include <chrono>

#include "wfs-common-nextarch/ccapi/WfsDfsUtilClient.h"
#include "wfs-common-nextarch/ccapi/WfsNodeBase.h"

WfsDatanodeInfo::WfsDatanodeInfo(const WfsDatanodeID& nodeID)
    : WfsDatanodeID(nodeID), location(std::make_shared<std::string>(DEFAULT_RACK)) {}

WfsDatanodeInfo::WfsDatanodeInfo(const WfsDatanodeID& nodeID, std::shared_ptr<std::string> networkLocation)
    : WfsDatanodeID(nodeID), location(std::move(networkLocation)) {}

WfsDatanodeInfo::WfsDatanodeInfo(std::shared_ptr<std::string> ipAddr, std::shared_ptr<std::string> hostName,
                                 std::shared_ptr<std::string> datanodeUuid, int32_t xferPort, int32_t infoPort,
                                 int32_t infoSecurePort, int32_t ipcPort, int64_t capacity_, int64_t dfsUsed_,
                                 int64_t nonDfsUsed_, int64_t remaining_, int64_t blockPoolUsed_,
                                 int64_t cacheCapacity_, int64_t cacheUsed_, int64_t lastUpdate_,
                                 int64_t lastUpdateMonotonic_, int32_t xceiverCount_,
                                 std::shared_ptr<std::string> networkLocation, WfsDatanodeAdminStates adminState_,
                                 std::shared_ptr<std::string> upgradeDomain_)
    : WfsDatanodeID(std::move(ipAddr), std::move(hostName), std::move(datanodeUuid), xferPort, infoPort, infoSecurePort,
                    ipcPort),
      capacity(capacity_),
      dfsUsed(dfsUsed_),
      nonDfsUsed(nonDfsUsed_),
      remaining(remaining_),
      blockPoolUsed(blockPoolUsed_),
      cacheCapacity(cacheCapacity_),
      cacheUsed(cacheUsed_),
      lastUpdate(lastUpdate_),
      lastUpdateMonotonic(lastUpdateMonotonic_),
      xceiverCount(xceiverCount_),
      location(std::move(networkLocation)),
      upgradeDomain(std::move(upgradeDomain_)),
      adminState(adminState_) {}

WfsDatanodeInfo::WfsDatanodeInfo(std::shared_ptr<std::string> ipAddr, std::shared_ptr<std::string> hostName,
                                 std::shared_ptr<std::string> datanodeUuid, int32_t xferPort, int32_t infoPort,
                                 int32_t infoSecurePort, int32_t ipcPort, int64_t capacity_, int64_t dfsUsed_,
                                 int64_t remaining_, int64_t blockPoolUsed_, int64_t cacheCapacity_, int64_t cacheUsed_,
                                 int64_t lastUpdate_, int64_t lastUpdateMonotonic_, int32_t xceiverCount_,
                                 std::shared_ptr<std::string> networkLocation, WfsDatanodeAdminStates adminState_,
                                 std::shared_ptr<std::string> upgradeDomain_)
    : WfsDatanodeInfo(std::move(ipAddr), std::move(hostName), std::move(datanodeUuid), xferPort, infoPort,
                      infoSecurePort, ipcPort, capacity_, dfsUsed_, 0, remaining_, blockPoolUsed_, cacheCapacity_,
                      cacheUsed_, lastUpdate_, lastUpdateMonotonic_, xceiverCount_, std::move(networkLocation),
                      adminState_, std::move(upgradeDomain_)) {}

WfsDatanodeInfo::WfsDatanodeInfo(std::shared_ptr<std::string> ipAddr, std::shared_ptr<std::string> hostName,
                                 std::shared_ptr<std::string> datanodeUuid, int32_t xferPort, int32_t infoPort,
                                 int32_t infoSecurePort, int32_t ipcPort, int64_t capacity_, int64_t dfsUsed_,
                                 int64_t remaining_, int64_t blockPoolUsed_, int64_t cacheCapacity_, int64_t cacheUsed_,
                                 int64_t lastUpdate_, int64_t lastUpdateMonotonic_, int32_t xceiverCount_,
                                 std::shared_ptr<std::string> networkLocation, WfsDatanodeAdminStates adminState_)
    : WfsDatanodeInfo(std::move(ipAddr), std::move(hostName), std::move(datanodeUuid), xferPort, infoPort,
                      infoSecurePort, ipcPort, capacity_, dfsUsed_, 0, remaining_, blockPoolUsed_, cacheCapacity_,
                      cacheUsed_, lastUpdate_, lastUpdateMonotonic_, xceiverCount_, std::move(networkLocation),
                      adminState_, nullptr) {}

WfsDatanodeInfo::WfsDatanodeInfo(const WfsDatanodeID& nodeID, std::shared_ptr<std::string> networkLocation,
                                 int64_t capacity_, int64_t dfsUsed_, int64_t remaining_, int64_t blockPoolUsed_,
                                 int64_t cacheCapacity_, int64_t cacheUsed_, int64_t lastUpdate_,
                                 int64_t lastUpdateMonotonic_, int32_t xceiverCount_,
                                 WfsDatanodeAdminStates adminState_, std::shared_ptr<std::string> upgradeDomain_)
    : WfsDatanodeInfo(nodeID.getIpAddr(), nodeID.getHostName(), nodeID.getDatanodeUuid(), nodeID.getXferPort(),
                      nodeID.getInfoPort(), nodeID.getInfoSecurePort(), nodeID.getIpcPort(), capacity_, dfsUsed_, 0,
                      remaining_, blockPoolUsed_, cacheCapacity_, cacheUsed_, lastUpdate_, lastUpdateMonotonic_,
                      xceiverCount_, std::move(networkLocation), adminState_, std::move(upgradeDomain_)) {}

WfsDatanodeInfo::WfsDatanodeInfo(const std::shared_ptr<WfsDatanodeInfo>& from)
    : WfsNode(),
      WfsDatanodeID(static_cast<const WfsDatanodeID&>(*from)),
      capacity(from->capacity),
      dfsUsed(from->dfsUsed),
      nonDfsUsed(from->nonDfsUsed),
      remaining(from->remaining),
      blockPoolUsed(from->blockPoolUsed),
      cacheCapacity(from->cacheCapacity),
      cacheUsed(from->cacheUsed),
      lastUpdate(from->lastUpdate),
      lastUpdateMonotonic(from->lastUpdateMonotonic),
      xceiverCount(from->xceiverCount),
      location(from->getNetworkLocation()),
      upgradeDomain(from->upgradeDomain),
      adminState(from->adminState) {}

void WfsDatanodeInfo::setNetworkLocation(std::shared_ptr<std::string> networkLocation) {
    auto normalized = std::make_shared<std::string>();
    WfsNodeBase::normalize(networkLocation, normalized);
    location = normalized;
}

float WfsDatanodeInfo::getDfsUsedPercent() const { return WfsDfsUtilClient::getPercentUsed(dfsUsed, capacity); }

float WfsDatanodeInfo::getBlockPoolUsedPercent() const {
    return WfsDfsUtilClient::getPercentUsed(blockPoolUsed, capacity);
}

float WfsDatanodeInfo::getRemainingPercent() const {
    return WfsDfsUtilClient::getPercentRemaining(remaining, capacity);
}

float WfsDatanodeInfo::getCacheUsedPercent() const {
    return WfsDfsUtilClient::getPercentUsed(cacheUsed, cacheCapacity);
}

float WfsDatanodeInfo::getCacheRemainingPercent() const {
    return WfsDfsUtilClient::getPercentRemaining(getCacheRemaining(), cacheCapacity);
}

bool WfsDatanodeInfo::isStale(int64_t staleInterval) const {
    const int64_t nowMs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count() /
        1000000;
    return nowMs - lastUpdateMonotonic >= staleInterval;
}

void WfsDatanodeInfo::addDependentHostName(std::shared_ptr<std::string> hostName) {
    if (!dependentHostNames) {
        dependentHostNames = std::make_shared<HostNames>();
    }
    dependentHostNames->push_back(std::move(hostName));
}
