#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The identity and addresses of a datanode. The transfer address "ip:xferPort" is cached
// and rebuilt whenever the IP address or the transfer port changes. One holder at a time.
class WfsDatanodeID {
public:
    // The IP address must be present.
    WfsDatanodeID(std::shared_ptr<std::string> ipAddr, std::shared_ptr<std::string> hostName,
                  std::shared_ptr<std::string> datanodeUuid, int32_t xferPort, int32_t infoPort, int32_t infoSecurePort,
                  int32_t ipcPort);
    WfsDatanodeID(std::shared_ptr<std::string> datanodeUuid, const WfsDatanodeID& from);
    WfsDatanodeID(const WfsDatanodeID& from);
    WfsDatanodeID& operator=(const WfsDatanodeID&) = default;
    virtual ~WfsDatanodeID() = default;

    const std::shared_ptr<std::string>& getIpAddr() const { return ipAddr; }
    const std::shared_ptr<std::string>& getHostName() const { return hostName; }
    const std::shared_ptr<std::string>& getPeerHostName() const { return peerHostName; }
    void setPeerHostName(std::shared_ptr<std::string> value) { peerHostName = std::move(value); }
    int32_t getXferPort() const { return xferPort; }
    int32_t getInfoPort() const { return infoPort; }
    int32_t getInfoSecurePort() const { return infoSecurePort; }
    int32_t getIpcPort() const { return ipcPort; }
    const std::shared_ptr<std::string>& getDatanodeUuid() const { return datanodeUuid; }

    // The uuid when present and not empty, else absent.
    static std::shared_ptr<std::string> checkDatanodeUuid(const std::shared_ptr<std::string>& uuid);
    void setIpAndXferPort(std::shared_ptr<std::string> ipAddr, int32_t xferPort);
    void setIpAddr(std::shared_ptr<std::string> ipAddr);
    // Takes over the other's addresses, host names and ports; the uuid stays.
    void updateRegInfo(const WfsDatanodeID& other);

    const std::shared_ptr<std::string>& getXferAddr() const { return xferAddr; }
    std::shared_ptr<std::string> getXferAddr(bool useHostname) const;
    std::shared_ptr<std::string> getXferAddrWithHostname() const;
    std::shared_ptr<std::string> getInfoAddr() const;
    std::shared_ptr<std::string> getInfoSecureAddr() const;
    std::shared_ptr<std::string> getIpcAddr() const;
    std::shared_ptr<std::string> getIpcAddr(bool useHostname) const;
    std::shared_ptr<std::string> getIpcAddrWithHostname() const;

    // Same transfer address and same uuid (two absent uuids are equal).
    bool operator==(const WfsDatanodeID& other) const;
    bool operator!=(const WfsDatanodeID& other) const { return !(*this == other); }

    std::string toString() const { return *xferAddr; }

private:
    std::shared_ptr<std::string> ipAddr;
    std::shared_ptr<std::string> hostName;
    std::shared_ptr<std::string> peerHostName;
    int32_t xferPort = 0;
    int32_t infoPort = 0;
    int32_t infoSecurePort = 0;
    int32_t ipcPort = 0;
    std::shared_ptr<std::string> xferAddr;
    std::shared_ptr<std::string> datanodeUuid;
};
