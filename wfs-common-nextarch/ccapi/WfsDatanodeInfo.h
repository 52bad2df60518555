/*
 * Holds one datanode's record: the identity taken from WfsDatanodeID, its storage and cache
 * figures, its decommission state and its place in the network tree through WfsNode. The inline
 * setters store one value each and check nothing, so the caller keeps related figures, such as
 * usage and capacity, consistent with each other. The network location is the exception, as its
 * setter normalises the value. Strings, the host-name list and the parent are held by shared
 * pointer, so several nodes can refer to the same object.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wfs-common-nextarch/ccapi/WfsDatanodeID.h"
#include "wfs-common-nextarch/ccapi/WfsNode.h"

// The administrative state. startDecommission, setDecommissioned and stopDecommission write it
// without looking at the current value, so the order of the transitions is up to the caller. The
// numbers are spelled out, so reordering the names does not change them.
enum class WfsDatanodeAdminStates : int32_t {
    NORMAL = 0,
    DECOMMISSION_INPROGRESS = 1,
    DECOMMISSIONED = 2,
};

// A datanode with its capacity, usage figures, administrative state and its place in the
// network topology. One holder at a time.
class WfsDatanodeInfo : public WfsNode, public WfsDatanodeID {
public:
    using HostNames = std::vector<std::shared_ptr<std::string>>;

    // Explicit, so a bare WfsDatanodeID is not silently converted where a WfsDatanodeInfo is
    // expected.
    explicit WfsDatanodeInfo(const WfsDatanodeID& nodeID);
    WfsDatanodeInfo(const WfsDatanodeID& nodeID, std::shared_ptr<std::string> location);
    // The only address-based overload that takes nonDfsUsed. The three are told apart by argument
    // count (20, 19 and 18). Nine int64_t values stand side by side here, so two swapped arguments
    // still compile; check the order at each call.
    WfsDatanodeInfo(std::shared_ptr<std::string> ipAddr, std::shared_ptr<std::string> hostName,
                    std::shared_ptr<std::string> datanodeUuid, int32_t xferPort, int32_t infoPort,
                    int32_t infoSecurePort, int32_t ipcPort, int64_t capacity, int64_t dfsUsed, int64_t nonDfsUsed,
                    int64_t remaining, int64_t blockPoolUsed, int64_t cacheCapacity, int64_t cacheUsed,
                    int64_t lastUpdate, int64_t lastUpdateMonotonic, int32_t xceiverCount,
                    std::shared_ptr<std::string> networkLocation, WfsDatanodeAdminStates adminState,
                    std::shared_ptr<std::string> upgradeDomain);
    // Here remaining follows dfsUsed directly. A caller that knows the non-DFS figure adds it
    // afterwards with setNonDfsUsed.
    WfsDatanodeInfo(std::shared_ptr<std::string> ipAddr, std::shared_ptr<std::string> hostName,
                    std::shared_ptr<std::string> datanodeUuid, int32_t xferPort, int32_t infoPort,
                    int32_t infoSecurePort, int32_t ipcPort, int64_t capacity, int64_t dfsUsed, int64_t remaining,
                    int64_t blockPoolUsed, int64_t cacheCapacity, int64_t cacheUsed, int64_t lastUpdate,
                    int64_t lastUpdateMonotonic, int32_t xceiverCount, std::shared_ptr<std::string> networkLocation,
                    WfsDatanodeAdminStates adminState, std::shared_ptr<std::string> upgradeDomain);
    WfsDatanodeInfo(std::shared_ptr<std::string> ipAddr, std::shared_ptr<std::string> hostName,
                    std::shared_ptr<std::string> datanodeUuid, int32_t xferPort, int32_t infoPort,
                    int32_t infoSecurePort, int32_t ipcPort, int64_t capacity, int64_t dfsUsed, int64_t remaining,
                    int64_t blockPoolUsed, int64_t cacheCapacity, int64_t cacheUsed, int64_t lastUpdate,
                    int64_t lastUpdateMonotonic, int32_t xceiverCount, std::shared_ptr<std::string> networkLocation,
                    WfsDatanodeAdminStates adminState);
    // The location comes before the figures here, while the address-based forms take it after
    // xceiverCount.
    WfsDatanodeInfo(const WfsDatanodeID& nodeID, std::shared_ptr<std::string> networkLocation, int64_t capacity,
                    int64_t dfsUsed, int64_t remaining, int64_t blockPoolUsed, int64_t cacheCapacity, int64_t cacheUsed,
                    int64_t lastUpdate, int64_t lastUpdateMonotonic, int32_t xceiverCount,
                    WfsDatanodeAdminStates adminState, std::shared_ptr<std::string> upgradeDomain);
    // A copy of the source's identity, figures, location, admin state and upgrade domain;
    // software version, dependent host names and parent are not copied.
    explicit WfsDatanodeInfo(const std::shared_ptr<WfsDatanodeInfo>& from);

    int64_t getCapacity() const { return capacity; }
    void setCapacity(int64_t v) { capacity = v; }
    int64_t getDfsUsed() const { return dfsUsed; }
    void setDfsUsed(int64_t v) { dfsUsed = v; }
    int64_t getNonDfsUsed() const { return nonDfsUsed; }
    void setNonDfsUsed(int64_t v) { nonDfsUsed = v; }
    int64_t getRemaining() const { return remaining; }
    void setRemaining(int64_t v) { remaining = v; }
    int64_t getBlockPoolUsed() const { return blockPoolUsed; }
    void setBlockPoolUsed(int64_t v) { blockPoolUsed = v; }
    int64_t getCacheCapacity() const { return cacheCapacity; }
    void setCacheCapacity(int64_t v) { cacheCapacity = v; }
    int64_t getCacheUsed() const { return cacheUsed; }
    void setCacheUsed(int64_t v) { cacheUsed = v; }
    int64_t getLastUpdate() const { return lastUpdate; }
    // Leaves lastUpdateMonotonic as it was; a caller recording a new report sets both stamps.
    void setLastUpdate(int64_t v) { lastUpdate = v; }
    int64_t getLastUpdateMonotonic() const { return lastUpdateMonotonic; }
    void setLastUpdateMonotonic(int64_t v) { lastUpdateMonotonic = v; }
    int32_t getXceiverCount() const { return xceiverCount; }
    void setXceiverCount(int32_t v) { xceiverCount = v; }
    const std::shared_ptr<std::string>& getSoftwareVersion() const { return softwareVersion; }
    void setSoftwareVersion(std::shared_ptr<std::string> v) { softwareVersion = std::move(v); }
    // Returns a reference to the member, so copy the pointer to keep this list past a later
    // setDependentHostNames. The pointer may be null.
    const std::shared_ptr<HostNames>& getDependentHostNames() const { return dependentHostNames; }
    void setDependentHostNames(std::shared_ptr<HostNames> v) { dependentHostNames = std::move(v); }
    const std::shared_ptr<std::string>& getUpgradeDomain() const { return upgradeDomain; }
    void setUpgradeDomain(std::shared_ptr<std::string> v) { upgradeDomain = std::move(v); }
    WfsDatanodeAdminStates getAdminState() const { return adminState; }
    void setAdminState(WfsDatanodeAdminStates v) { adminState = v; }

    // WfsNode: the name is the transfer address; the location is stored normalised (an
    // invalid location as the empty string).
    std::shared_ptr<std::string> getName() override { return getXferAddr(); }
    std::shared_ptr<std::string> getNetworkLocation() override { return location; }
    void setNetworkLocation(std::shared_ptr<std::string> location) override;
    std::shared_ptr<WfsNode> getParent() override { return parent; }
    // Stores the link only. The level is not recomputed, so a caller that moves the node in the
    // tree sets both.
    void setParent(std::shared_ptr<WfsNode> v) override { parent = std::move(v); }
    int32_t getLevel() override { return level; }
    void setLevel(int32_t v) override { level = v; }

    float getDfsUsedPercent() const;
    float getBlockPoolUsedPercent() const;
    float getRemainingPercent() const;
    float getCacheUsedPercent() const;
    // Computed on each call, so it follows both setters: a capacity of 100 with 30 used gives 70.
    // Nothing clamps it, so usage above capacity gives a negative number.
    int64_t getCacheRemaining() const { return cacheCapacity - cacheUsed; }
    float getCacheRemainingPercent() const;

    // No report for at least staleInterval milliseconds on the monotonic clock.
    bool isStale(int64_t staleInterval) const;

    void startDecommission() { adminState = WfsDatanodeAdminStates::DECOMMISSION_INPROGRESS; }
    // Goes back to NORMAL from either of the other states, so it also undoes setDecommissioned.
    void stopDecommission() { adminState = WfsDatanodeAdminStates::NORMAL; }
    void setDecommissioned() { adminState = WfsDatanodeAdminStates::DECOMMISSIONED; }
    bool isDecommissionInProgress() const { return adminState == WfsDatanodeAdminStates::DECOMMISSION_INPROGRESS; }
    bool isDecommissioned() const { return adminState == WfsDatanodeAdminStates::DECOMMISSIONED; }
    void addDependentHostName(std::shared_ptr<std::string> hostName);

    static constexpr const char* DEFAULT_RACK = "/default-rack";

private:
    // The figures default to zero, so a constructor that leaves one out still gives it a defined
    // value.
    int64_t capacity = 0;
    int64_t dfsUsed = 0;
    int64_t nonDfsUsed = 0;
    int64_t remaining = 0;
    int64_t blockPoolUsed = 0;
    int64_t cacheCapacity = 0;
    int64_t cacheUsed = 0;
    int64_t lastUpdate = 0;
    int64_t lastUpdateMonotonic = 0;
    int32_t xceiverCount = 0;
    // Change it through setNetworkLocation; a direct assignment would skip the normalising.
    std::shared_ptr<std::string> location;
    std::shared_ptr<std::string> softwareVersion;
    std::shared_ptr<HostNames> dependentHostNames;
    std::shared_ptr<std::string> upgradeDomain;
    WfsDatanodeAdminStates adminState = WfsDatanodeAdminStates::NORMAL;
    int32_t level = 0;
    // A strong reference: the parent lives at least as long as this node points to it. If the
    // parent holds its children the same way, the two form a cycle that lasts until one link is
    // cleared.
    std::shared_ptr<WfsNode> parent;
};
