#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetListingRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsGetListingResponse.h"

class WfsStoreHandleCtx;

// One page of the listing of one directory (getListing). One call object serves one page.
// A page holding a name the service should never send (empty, ".", "..", or one with "/")
// would make a path outside the directory, or the directory itself: execute refuses such a
// page with 30002.
class WfsGetListingCall : public WfsHttpBaseCall {
public:
    explicit WfsGetListingCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void setMarker(const std::shared_ptr<std::string>& marker) { request->setMarker(marker); }
    void setMaxKeys(int maxKeys) { request->setMaxKeys(maxKeys); }
    void setNeedLocation(bool needLocation) { request->setNeedLocation(needLocation); }
    void setIsCmd(bool isCmd) { request->setIsCmd(isCmd); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);

    std::shared_ptr<std::string> getNextMarker() const { return response->getNextMarker(); }
    bool isIsTruncated() const { return response->isIsTruncated(); }
    const std::shared_ptr<WfsGetListingResponse>& getResponse() const { return response; }
    // The page's entries with their full paths: the listed directory, "/" and the entry's
    // name. Call once per executed page.
    std::shared_ptr<WfsGetListingResponse::StatusList> getDirectoryListing();

private:
    std::shared_ptr<WfsGetListingRequest> request;
    std::shared_ptr<WfsGetListingResponse> response;
};
