#include "wfs-client-nextarch/core/meta/response/WfsGetServerDefaultsInnerResponse.h"

#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"
#include "wirax-store/core/WdoServerDefaults.h"

std::shared_ptr<WfsStatus> WfsGetServerDefaultsInnerResponse::parseXml() {
    const auto& xml = getResponseXml();
    std::shared_ptr<WdoServerDefaults> read;
    auto status = xml->getServerDefaults(xml->getResponseNode(), read);
    if (status->ok()) serverDefaults = read;
    return status;
}
