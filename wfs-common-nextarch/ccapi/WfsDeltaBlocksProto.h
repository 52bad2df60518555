#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "wfs-common-nextarch/ccapi/WfsDeltaBlockProto.h"
#include "wfs-common-nextarch/ccapi/WfsDeltaBlock_generated.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"

// Wrapper of the stored table WfsDeltaBlocks: one delta generation, its delta operation and
// its blocks in list order. Not safe for concurrent use: getters fill caches.
class WfsDeltaBlocksProto {
public:
    using BlockList = std::vector<std::shared_ptr<WfsDeltaBlockProto>>;

    WfsDeltaBlocksProto() = default;

    static std::shared_ptr<WfsDeltaBlocksProto> fromData(const std::shared_ptr<std::string>& buffer);
    static std::shared_ptr<WfsStatus> verify(const std::shared_ptr<std::string>& buffer);

    WfsDeltaOp getDeltaOp();
    void setDeltaOp(WfsDeltaOp deltaOp);
    // The blocks as element views of this buffer; null when the table has no blocks field.
    std::shared_ptr<BlockList> getBlocks();
    void setBlocks(std::shared_ptr<BlockList> blocks);

    flatbuffers::Offset<WfsDeltaBlocks> toOffset(flatbuffers::FlatBufferBuilder& fbb);
    std::shared_ptr<std::string> encode();

private:
    std::shared_ptr<std::string> data_;
    const WfsDeltaBlocks* table_ = nullptr;
    bool dirty_ = true;
    std::optional<WfsDeltaOp> deltaOp_;
    std::optional<std::shared_ptr<BlockList>> blocks_;
};
