#include "wfs-common-nextarch/ccapi/WfsDeltaBlocksProto.h"

#include "wfs-common-nextarch/ccapi/WfsFlatBufferUtil.h"

std::shared_ptr<WfsStatus> WfsDeltaBlocksProto::verify(const std::shared_ptr<std::string>& buffer) {
    return WfsFlatBufferUtil::verifyRoot<WfsDeltaBlocks>(buffer, "WfsDeltaBlocks");
}

std::shared_ptr<WfsDeltaBlocksProto> WfsDeltaBlocksProto::fromData(const std::shared_ptr<std::string>& buffer) {
    if (!verify(buffer)->ok()) {
        return nullptr;
    }
    auto proto = std::make_shared<WfsDeltaBlocksProto>();
    proto->data_ = buffer;
    proto->table_ = WfsFlatBufferUtil::root<WfsDeltaBlocks>(buffer);
    proto->dirty_ = false;
    return proto;
}

WfsDeltaOp WfsDeltaBlocksProto::getDeltaOp() {
    if (!deltaOp_) {
        deltaOp_ = table_ != nullptr ? table_->deltaOp() : WfsDeltaOp::NormalBlock;
    }
    return *deltaOp_;
}

void WfsDeltaBlocksProto::setDeltaOp(WfsDeltaOp deltaOp) {
    deltaOp_ = deltaOp;
    dirty_ = true;
}

std::shared_ptr<WfsDeltaBlocksProto::BlockList> WfsDeltaBlocksProto::getBlocks() {
    if (!blocks_) {
        std::shared_ptr<BlockList> blocks;
        if (table_ != nullptr && table_->blocks() != nullptr) {
            blocks = std::make_shared<BlockList>();
            blocks->reserve(table_->blocks()->size());
            for (const WfsDeltaBlock* element : *table_->blocks()) {
                blocks->push_back(std::make_shared<WfsDeltaBlockProto>(data_, element));
            }
        }
        blocks_ = std::move(blocks);
    }
    return *blocks_;
}

void WfsDeltaBlocksProto::setBlocks(std::shared_ptr<BlockList> blocks) {
    blocks_ = std::move(blocks);
    dirty_ = true;
}

flatbuffers::Offset<WfsDeltaBlocks> WfsDeltaBlocksProto::toOffset(flatbuffers::FlatBufferBuilder& fbb) {
    auto blocks = getBlocks();
    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<WfsDeltaBlock>>> vector;
    if (blocks) {
        std::vector<flatbuffers::Offset<WfsDeltaBlock>> offsets;
        offsets.reserve(blocks->size());
        for (const auto& block : *blocks) {
            offsets.push_back(block->toOffset(fbb));
        }
        vector = fbb.CreateVector(offsets);
    }
    const auto start = fbb.StartTable();
    fbb.AddOffset(WfsDeltaBlocks::VT_BLOCKS, vector);
    fbb.AddElement<int8_t>(WfsDeltaBlocks::VT_DELTAOP, static_cast<int8_t>(getDeltaOp()));
    return flatbuffers::Offset<WfsDeltaBlocks>(fbb.EndTable(start));
}

std::shared_ptr<std::string> WfsDeltaBlocksProto::encode() {
    if (!dirty_) {
        return data_;
    }
    flatbuffers::FlatBufferBuilder fbb(WfsFlatBufferUtil::kInitialBuilderSize);
    data_ = WfsFlatBufferUtil::finish(fbb, toOffset(fbb));
    table_ = WfsFlatBufferUtil::root<WfsDeltaBlocks>(data_);
    dirty_ = false;
    return data_;
}
