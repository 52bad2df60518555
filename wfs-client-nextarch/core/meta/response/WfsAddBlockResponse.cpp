#include "wfs-client-nextarch/core/meta/response/WfsAddBlockResponse.h"

#include <string>

#include "wfs-common-nextarch/ccapi/WfsExtendedBlock.h"
#include "wfs-common-nextarch/ccapi/WfsToken.h"
#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"

std::shared_ptr<WfsStatus> WfsAddBlockResponse::parseXml() {
    extendedBlock = std::make_shared<WfsExtendedBlock>();
    const auto& xml = getResponseXml();
    auto response = xml->getResponseNode();
    if (response == nullptr) {
        VLOG(99) << "parseXml"
                 << " cannot parse status";
        return WfsStatus::Corruption("cannot parse status for add block");
    }
    auto ext = response->first_node("extendedBlock");
    auto empty = std::make_shared<std::string>();
    std::shared_ptr<std::string> poolId;
    std::shared_ptr<std::string> location;
    int64_t blockId = 0;
    int64_t stamp = 0;
    int64_t numBytes = 0;
    int32_t backendType = 0;
    std::shared_ptr<WfsStatus> st;
    if (!(st = xml->getNodeString(ext, "poolId", poolId, empty, true))->ok()) return st;
    if (!(st = xml->getNodeLong(ext, "blockId", blockId, 0, true))->ok()) return st;
    if (!(st = xml->getNodeLong(ext, "generationStamp", stamp, 0, true))->ok()) return st;
    if (!(st = xml->getNodeLong(ext, "numBytes", numBytes, 0, true))->ok()) return st;
    if (!(st = xml->getNodeInt(ext, "backendType", backendType, 0, true))->ok()) return st;
    // A block whose data lives in neither place cannot be written.
    if (backendType != 0 && backendType != 1) {
        return WfsStatus::Corruption("The Block backendType is unsupport : " + std::to_string(backendType));
    }
    if (!(st = xml->getNodeString(ext, "backendLocation", location, std::make_shared<std::string>(".tqrdata"), false))
             ->ok()) {
        return st;
    }
    extendedBlock->setPoolId(poolId);
    extendedBlock->setBlockId(blockId);
    extendedBlock->setGenerationStamp(stamp);
    extendedBlock->setNumBytes(numBytes);
    extendedBlock->setBackendType(backendType);
    extendedBlock->setBackendLocation(location);
    if (auto token = response->first_node("blockToken")) {
        std::shared_ptr<std::string> identifier, password, kind, service;
        if (!(st = xml->getNodeString(token, "identifier", identifier, empty, true))->ok()) return st;
        if (!(st = xml->getNodeString(token, "password", password, empty, true))->ok()) return st;
        if (!(st = xml->getNodeString(token, "kind", kind, empty, true))->ok()) return st;
        if (!(st = xml->getNodeString(token, "service", service, empty, true))->ok()) return st;
        blockToken = std::make_shared<WfsToken>(identifier, password, kind, service);
    }
    int64_t offset = -1;
    if (!(st = xml->getNodeLong(response, "offset", offset, -1, true))->ok()) return st;
    startOffset = offset;
    return std::make_shared<WfsStatus>(*WfsStatus::OK());
}
