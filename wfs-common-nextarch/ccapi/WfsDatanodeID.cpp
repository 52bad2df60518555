#include "wfs-common-nextarch/ccapi/WfsDatanodeID.h"

#include "wirax-store/core/WdoStrUtil.h"

namespace {
std::shared_ptr<std::string> datanodeAddr(const std::shared_ptr<std::string>& ip, int32_t port) {
    return std::make_shared<std::string>(*ip + ":" + std::to_string(port));
}
}  // namespace

WfsDatanodeID::WfsDatanodeID(std::shared_ptr<std::string> ip, std::shared_ptr<std::string> host,
                             std::shared_ptr<std::string> uuid, int32_t xfer, int32_t info, int32_t infoSecure,
                             int32_t ipc)
    : hostName(std::move(host)), infoPort(info), infoSecurePort(infoSecure), ipcPort(ipc) {
    setIpAndXferPort(std::move(ip), xfer);
    datanodeUuid = checkDatanodeUuid(uuid);
}

WfsDatanodeID::WfsDatanodeID(std::shared_ptr<std::string> uuid, const WfsDatanodeID& from)
    : WfsDatanodeID(from.ipAddr, from.hostName, std::move(uuid), from.xferPort, from.infoPort, from.infoSecurePort,
                    from.ipcPort) {
    peerHostName = from.peerHostName;
}

WfsDatanodeID::WfsDatanodeID(const WfsDatanodeID& from) : WfsDatanodeID(from.datanodeUuid, from) {}

std::shared_ptr<std::string> WfsDatanodeID::checkDatanodeUuid(const std::shared_ptr<std::string>& uuid) {
    return uuid && !uuid->empty() ? uuid : nullptr;
}

void WfsDatanodeID::setIpAndXferPort(std::shared_ptr<std::string> ip, int32_t xfer) {
    ipAddr = std::move(ip);
    xferPort = xfer;
    xferAddr = datanodeAddr(ipAddr, xferPort);
}

void WfsDatanodeID::setIpAddr(std::shared_ptr<std::string> ip) { setIpAndXferPort(std::move(ip), xferPort); }

void WfsDatanodeID::updateRegInfo(const WfsDatanodeID& other) {
    setIpAndXferPort(other.ipAddr, other.xferPort);
    hostName = other.hostName;
    peerHostName = other.peerHostName;
    infoPort = other.infoPort;
    infoSecurePort = other.infoSecurePort;
    ipcPort = other.ipcPort;
}

std::shared_ptr<std::string> WfsDatanodeID::getXferAddr(bool useHostname) const {
    return useHostname ? getXferAddrWithHostname() : getXferAddr();
}

std::shared_ptr<std::string> WfsDatanodeID::getXferAddrWithHostname() const { return datanodeAddr(ipAddr, xferPort); }

std::shared_ptr<std::string> WfsDatanodeID::getInfoAddr() const { return datanodeAddr(ipAddr, infoPort); }

std::shared_ptr<std::string> WfsDatanodeID::getInfoSecureAddr() const { return datanodeAddr(ipAddr, infoSecurePort); }

std::shared_ptr<std::string> WfsDatanodeID::getIpcAddr() const { return datanodeAddr(ipAddr, ipcPort); }

std::shared_ptr<std::string> WfsDatanodeID::getIpcAddr(bool) const { return getIpcAddr(); }

std::shared_ptr<std::string> WfsDatanodeID::getIpcAddrWithHostname() const { return getIpcAddr(); }

bool WfsDatanodeID::operator==(const WfsDatanodeID& other) const {
    return WdoStrUtil::equals(xferAddr, other.xferAddr) && WdoStrUtil::equals(datanodeUuid, other.datanodeUuid);
}
