#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetBlockLocationsRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsGetBlockLocationsResponse.h"

class WfsStoreHandleCtx;

// The located blocks of a file that cover a byte range, with the file's length, state, last
// block and delta generations (getBlockLocations).
class WfsGetBlockLocationsCall : public WfsHttpBaseCall {
public:
    explicit WfsGetBlockLocationsCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(std::shared_ptr<std::string> path) { request->setPath(std::move(path)); }
    void setOffset(int64_t offset) { request->setOffset(offset); }
    void setLength(int64_t length) { request->setLength(length); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsGetBlockLocationsResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WfsGetBlockLocationsRequest> request;
    std::shared_ptr<WfsGetBlockLocationsResponse> response;
};
