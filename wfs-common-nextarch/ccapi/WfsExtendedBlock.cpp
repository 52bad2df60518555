#include "wfs-common-nextarch/ccapi/WfsExtendedBlock.h"

#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-store/core/WdoStrUtil.h"

WfsExtendedBlock::WfsExtendedBlock() : WfsExtendedBlock(nullptr, 0, 0, 0) {}

WfsExtendedBlock::WfsExtendedBlock(std::shared_ptr<std::string> pool, int64_t blockId)
    : WfsExtendedBlock(std::move(pool), blockId, 0, 0) {}

WfsExtendedBlock::WfsExtendedBlock(std::shared_ptr<std::string> pool, int64_t blockId, int64_t numBytes,
                                   int64_t generationStamp)
    : blockInfo(std::make_shared<WfsBlockInfo>()), poolId(std::move(pool)) {
    setBlockId(blockId);
    setNumBytes(numBytes);
    setGenerationStamp(generationStamp);
    setBackendType(0);
}

WfsExtendedBlock::WfsExtendedBlock(std::shared_ptr<std::string> pool, std::shared_ptr<WfsBlockInfo> info)
    : blockInfo(std::move(info)), poolId(std::move(pool)) {}

WfsExtendedBlock::WfsExtendedBlock(const WfsExtendedBlock& other)
    : blockInfo(std::make_shared<WfsBlockInfo>()), poolId(other.poolId) {
    setBlockId(other.getBlockId());
    setNumBytes(other.getNumBytes());
    setGenerationStamp(other.getGenerationStamp());
    setBackendType(other.getBackendType());
    setBackendLocation(other.getBackendLocation());
    setBlockCrc64(other.getBlockCrc64());
}

std::shared_ptr<std::string> WfsExtendedBlock::getBlockName() const {
    return std::make_shared<std::string>(WfsConstant::BLOCK_FILE_PREFIX + std::to_string(getBlockId()));
}

bool WfsExtendedBlock::equals(const WfsExtendedBlock& other) const {
    if (this == &other) {
        return true;
    }
    if (getBlockId() != other.getBlockId()) {
        return false;
    }
    // An absent pool id equals only another absent one, rather than failing.
    return WdoStrUtil::equals(poolId, other.poolId);
}

std::shared_ptr<WfsBlockInfo> WfsExtendedBlock::getLocalBlock(const std::shared_ptr<WfsExtendedBlock>& block) {
    if (!block) {
        return nullptr;
    }
    auto local = std::make_shared<WfsBlockInfo>();
    local->setId(block->getBlockId());
    local->setSize(block->getBlockInfo()->getSize());
    local->setGs(block->getGenerationStamp());
    local->setBlockCrc(block->getBlockCrc64());
    return local;
}

std::string WfsExtendedBlock::toString() const {
    std::string text = wcomOrNull(poolId);
    text += ":";
    if (!blockInfo) {
        text += "null";
    } else if (auto info = blockInfo->toString()) {
        text += *info;
    } else {
        text += kWcomNullText;
    }
    return text;
}
