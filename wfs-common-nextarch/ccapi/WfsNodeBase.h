#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-common-nextarch/ccapi/WfsNode.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"

// The plain topology node: a name (never holding "/") under a network location path such
// as a rack. One holder at a time.
class WfsNodeBase : public WfsNode {
public:
    static constexpr char PATH_SEPARATOR = '/';
    static constexpr const char* PATH_SEPARATOR_STR = "/";
    static constexpr const char* ROOT = "";
    static constexpr const char* CUR_DIR = ".";

    // Sets the name (an absent one becomes empty) and the location, unchanged; refuses a
    // name holding "/" with code 30004 and leaves the node as it was.
    std::shared_ptr<WfsStatus> set(std::shared_ptr<std::string> name, std::shared_ptr<std::string> location);

    std::shared_ptr<std::string> getName() override { return name; }
    std::shared_ptr<std::string> getNetworkLocation() override { return location; }
    void setNetworkLocation(std::shared_ptr<std::string> value) override { location = std::move(value); }
    std::shared_ptr<WfsNode> getParent() override { return parent; }
    void setParent(std::shared_ptr<WfsNode> value) override { parent = std::move(value); }
    int32_t getLevel() override { return level; }
    void setLevel(int32_t value) override { level = value; }

    // Checks a location and writes its normal form (one trailing "/" dropped) into
    // `normalized`; 30004 for an absent location or one not starting with "/".
    static std::shared_ptr<WfsStatus> normalize(const std::shared_ptr<std::string>& location,
                                                std::shared_ptr<std::string>& normalized);
    // The number of levels of a location: the "/" count of its normal form (0 when invalid).
    static int32_t locationToDepth(const std::shared_ptr<std::string>& location);
    // The node's network location, "/", its name.
    static std::shared_ptr<std::string> getPath(const std::shared_ptr<WfsNode>& node);

    // getPath of this node; the node must be held by a shared pointer.
    std::string toString();

private:
    std::shared_ptr<std::string> name;
    std::shared_ptr<std::string> location;
    int32_t level = 0;
    std::shared_ptr<WfsNode> parent;
};
