#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"
#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

class WfsStoreHandleCtx;

// The request of the administrative RPC clearSnapshot ("dfsadmin"): the body names the RPC,
// while the request keeps the type "unknown" (header and time-out). The path travels as
// plain text, not percent-encoded, in the request's own member.
class WfsClearSnapshotRequest : public WfsHttpRequest {
public:
    WfsClearSnapshotRequest();

    WFS_REQUEST_PARAMETER(StringPtr, getClearPath, setClearPath, "path");
};

// The answer of clearSnapshot carries nothing beyond its status.
class WfsClearSnapshotResponse : public WfsHttpResponse {
public:
    std::shared_ptr<WfsStatus> parseXml() override;
};

// Clears the snapshots of one path: the tool's clear-snapshot command. The path is checked
// (a valid file name in UTF-8) and sent in its standard form before anything else happens.
class WfsClearSnapshotCall : public WfsHttpBaseCall {
public:
    explicit WfsClearSnapshotCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(std::shared_ptr<std::string> path) { request->setClearPath(std::move(path)); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);

private:
    std::shared_ptr<WfsClearSnapshotRequest> request;
    std::shared_ptr<WfsClearSnapshotResponse> response;
};
