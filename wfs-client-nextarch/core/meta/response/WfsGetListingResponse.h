#pragma once

#include <memory>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"

class WfsFileStatus;

// The answer of getListing: the page's entries (each record's path is the entry's bare
// name), the next marker and whether more pages follow.
class WfsGetListingResponse : public WfsHttpResponse {
public:
    using StatusList = std::vector<std::shared_ptr<WfsFileStatus>>;

    WfsGetListingResponse();

    std::shared_ptr<WfsStatus> parseXml() override;
    const StringPtr& getNextMarker() const { return nextMarker; }
    void setNextMarker(StringPtr v) { nextMarker = std::move(v); }
    bool isIsTruncated() const { return truncated; }
    void setIsTruncated(bool v) { truncated = v; }
    const std::shared_ptr<StatusList>& getDirectoryListing() const { return listing; }
    void setDirectoryListing(std::shared_ptr<StatusList> v) { listing = std::move(v); }

private:
    StringPtr nextMarker;
    bool truncated = false;
    std::shared_ptr<StatusList> listing;
};
