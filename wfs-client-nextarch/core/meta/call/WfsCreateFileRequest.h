#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of createFile: the path, the writer's client name, block size, replication, whether
// missing parents are made, and the create flag and permission as decimal texts (left out when
// never set).
class WfsCreateFileRequest : public WfsHttpRequest {
public:
    WfsCreateFileRequest();

    void prepareRequest();
    int64_t getBlockSize() const { return blockSize; }
    void setBlockSize(int64_t v) { blockSize = v; }
    int32_t getReplication() const { return replication; }
    void setReplication(int32_t v) { replication = v; }
    bool getCreateParent() const { return createParent; }
    void setCreateParent(bool v) { createParent = v; }
    const StringPtr& getFlag() const { return flag; }
    void setFlag(StringPtr v) { flag = std::move(v); }
    const StringPtr& getPermission() const { return permission; }
    void setPermission(StringPtr v) { permission = std::move(v); }

private:
    StringPtr pathName;
    StringPtr blockSizeName;
    StringPtr replicationName;
    StringPtr createParentName;
    StringPtr flagName;
    StringPtr permissionName;
    StringPtr clientNameName;
    int64_t blockSize = 0;
    int32_t replication = 0;
    bool createParent = true;
    StringPtr flag;
    StringPtr permission;
};
