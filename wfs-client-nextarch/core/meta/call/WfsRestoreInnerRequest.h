#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of restore: the path and for how many days its archived data stays restored (1
// unless set).
class WfsRestoreInnerRequest : public WfsHttpRequest {
public:
    WfsRestoreInnerRequest();

    void prepareRequest();
    int32_t getDays() const { return days; }
    void setDays(int32_t v) { days = v; }

private:
    StringPtr pathName;
    StringPtr daysName;
    int32_t days = 1;
};
