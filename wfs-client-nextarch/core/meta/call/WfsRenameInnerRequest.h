#pragma once

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of rename: the source and the destination path, both percent-encoded; nothing else
// travels.
class WfsRenameInnerRequest : public WfsHttpRequest {
public:
    WfsRenameInnerRequest();

    void prepareRequest();
    const StringPtr& getSrcPath() const { return srcPath; }
    void setSrcPath(StringPtr v) { srcPath = std::move(v); }
    const StringPtr& getDstPath() const { return dstPath; }
    void setDstPath(StringPtr v) { dstPath = std::move(v); }

private:
    StringPtr srcPathName;
    StringPtr dstPathName;
    StringPtr srcPath;
    StringPtr dstPath;
};
