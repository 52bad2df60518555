#pragma once

#include <memory>

#include "wfs-client-nextarch/core/meta/response/WfsFileStatusResponse.h"

class WfsLocatedBlock;

// The answer of appendFile: the file's status and, when the answer carries one, its last
// block (missing otherwise).
class WfsAppendFileResponse : public WfsFileStatusResponse {
public:
    std::shared_ptr<WfsStatus> parseXml() override;

    const std::shared_ptr<WfsLocatedBlock>& getLastBlock() const { return lastBlock; }
    void setLastBlock(std::shared_ptr<WfsLocatedBlock> block) { lastBlock = std::move(block); }

private:
    std::shared_ptr<WfsLocatedBlock> lastBlock;
};
