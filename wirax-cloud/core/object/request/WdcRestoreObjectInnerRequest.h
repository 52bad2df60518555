#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"

// RestoreObject: a POST on the object's "restore" sub-resource whose RestoreRequest body
// (built by the dialect's prepareRequest) asks for a number of days and, in the Kvy
// dialect, a retrieval tier.
class WdcRestoreObjectInnerRequest : public WdcObjectHttpRequest {
public:
    explicit WdcRestoreObjectInnerRequest(std::string label)
        : label(std::move(label)), subResource(std::make_shared<std::string>("restore")) {
        setMethod(POST);
        addQueryParam(subResource, std::make_shared<std::string>());
    }

    void setDays(int v) { days = v; }
    int getDays() const { return days; }
    void setTier(StringPtr v) { tier = std::move(v); }
    StringPtr getTier() const { return tier; }
    virtual void prepareRequest() {}

private:
    std::string label;
    StringPtr subResource;
    int days = 0;
    StringPtr tier = std::make_shared<std::string>();
};
