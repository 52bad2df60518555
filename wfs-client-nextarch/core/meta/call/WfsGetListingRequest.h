#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

// The request of getListing, one page of one directory: the directory ("path"), the page
// size ("maxkeys", -1 when not set), the marker after which the page starts (left out when
// empty) and whether entries carry their block locations. The command flag stays here.
class WfsGetListingRequest : public WfsHttpRequest {
public:
    WfsGetListingRequest();

    bool isNeedLocation() const { return getNeedLocation(); }
    bool isCmd() const { return cmd; }
    void setIsCmd(bool v) { cmd = v; }

private:
    bool cmd = false;

    WFS_REQUEST_PATH("path");
    WFS_REQUEST_PARAMETER(int64_t, getMaxKeys, setMaxKeys, "maxkeys", -1);
    WFS_REQUEST_PATH_PARAMETER(getMarker, setMarker, "marker", std::make_shared<std::string>());
    WFS_REQUEST_PARAMETER(bool, getNeedLocation, setNeedLocation, "needLocation", false);
};
