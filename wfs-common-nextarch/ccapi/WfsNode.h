#pragma once

#include <cstdint>
#include <memory>
#include <string>

// A node of the network-topology tree. Nodes are held by shared pointers.
class WfsNode : public std::enable_shared_from_this<WfsNode> {
public:
    virtual std::shared_ptr<std::string> getNetworkLocation() = 0;
    virtual void setNetworkLocation(std::shared_ptr<std::string> location) = 0;
    virtual std::shared_ptr<std::string> getName() = 0;
    virtual std::shared_ptr<WfsNode> getParent() = 0;
    virtual void setParent(std::shared_ptr<WfsNode> parent) = 0;
    virtual int32_t getLevel() = 0;
    virtual void setLevel(int32_t level) = 0;
    virtual ~WfsNode() = default;
};
