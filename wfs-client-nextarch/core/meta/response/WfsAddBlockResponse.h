#pragma once

#include <cstdint>
#include <memory>

#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"

class WfsExtendedBlock;
class WfsToken;

// The answer of addBlock: the new block's identity, its access token (when the answer has
// one) and the file offset at which it starts. Every read starts from a fresh default block;
// the token and the start offset change only when their reads succeed.
class WfsAddBlockResponse : public WfsHttpResponse {
public:
    std::shared_ptr<WfsStatus> parseXml() override;

    const std::shared_ptr<WfsExtendedBlock>& getExtendedBlock() const { return extendedBlock; }
    void setExtendedBlock(std::shared_ptr<WfsExtendedBlock> block) { extendedBlock = std::move(block); }
    const std::shared_ptr<WfsToken>& getBlockToken() const { return blockToken; }
    void setBlockToken(const std::shared_ptr<WfsToken>& token) { blockToken = token; }
    int64_t getStartOffset() const { return startOffset; }
    void setStartOffset(int64_t offset) { startOffset = offset; }

private:
    std::shared_ptr<WfsExtendedBlock> extendedBlock;
    std::shared_ptr<WfsToken> blockToken;
    int64_t startOffset = -1;
};
