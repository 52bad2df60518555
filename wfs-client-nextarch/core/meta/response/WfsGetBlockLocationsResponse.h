#pragma once

#include <memory>

#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"

class WfsLocatedBlocksInfo;

// The answer of getBlockLocations: the file's located blocks over the asked range, its last
// block and its delta generations. Missing until an answer has been read in full.
class WfsGetBlockLocationsResponse : public WfsHttpResponse {
public:
    std::shared_ptr<WfsStatus> parseXml() override;

    const std::shared_ptr<WfsLocatedBlocksInfo>& getBlocks() const { return blocks; }
    void setBlocks(std::shared_ptr<WfsLocatedBlocksInfo> v) { blocks = std::move(v); }

private:
    std::shared_ptr<WfsLocatedBlocksInfo> blocks;
};
