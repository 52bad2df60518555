#pragma once

#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"

// The answer of getLinkTarget: the required "targetPath", as the service wrote it.
class WfsGetLinkTargetInnerResponse : public WfsHttpResponse {
public:
    std::shared_ptr<WfsStatus> parseXml() override;
    const StringPtr& getTargetPath() const { return targetPath; }

private:
    StringPtr targetPath;
};
