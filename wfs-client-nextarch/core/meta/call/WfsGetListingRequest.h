#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of getListing, one page of one directory: the directory ("path"), the page
// size ("maxkeys", -1 when not set), the marker after which the page starts (left out when
// empty) and whether entries carry their block locations. The command flag stays here.
class WfsGetListingRequest : public WfsHttpRequest {
public:
    WfsGetListingRequest();

    void prepareRequest();
    int64_t getMaxKeys() const { return maxKeys; }
    void setMaxKeys(int32_t v) { maxKeys = v; }
    const StringPtr& getMarker() const { return marker; }
    void setMarker(StringPtr v) { marker = std::move(v); }
    bool isNeedLocation() const { return needLocation; }
    void setNeedLocation(bool v) { needLocation = v; }
    bool isCmd() const { return cmd; }
    void setIsCmd(bool v) { cmd = v; }

private:
    StringPtr pathName;
    StringPtr maxKeysName;
    StringPtr markerName;
    StringPtr needLocationName;
    int64_t maxKeys = -1;
    StringPtr marker;
    bool needLocation = false;
    bool cmd = false;
};
