/*
 * Keeps the delta blocks of one file and generation as a list and converts that list to and from
 * its stored buffer. Blocks are gathered through the constructors and add methods, and encode
 * turns each into a wrapper and serialises them together. Neither the file id nor the generation
 * goes into the buffer: decodeFromBackend reads them from the key, so key and buffer have to be
 * kept together. A decode either yields a complete object or returns null with a status.
 */
#include "wfs-common-nextarch/ccapi/WfsDeltaBlocksInfo.h"

#include <charconv>

#include "wfs-common-nextarch/ccapi/WfsDeltaBlocksProto.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-store/core/WdoStrUtil.h"

namespace {

// A whole decimal number (an optional '-' and digits, within 64 bits); a key part with
// anything else names no generation.
bool deltaKeyNumber(const std::string& text, int64_t& out) {
    if (text.empty()) {
        return false;
    }
    const char* end = text.data() + text.size();
    // from_chars accepts no leading space or plus sign and reports a number outside 64 bits as an
    // error.
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    // The end test rejects trailing text: "12x" stops at the x. In that case out already holds 12,
    // so callers must go by the return value.
    return ec == std::errc() && ptr == end;
}

}  // namespace

// The list is shared with the caller, not copied. It must hold no null entries, because toString
// and toProto dereference each one.
WfsDeltaBlocksInfo::WfsDeltaBlocksInfo(std::shared_ptr<BlockList> blocks) : deltaBlocks(std::move(blocks)) {}

WfsDeltaBlocksInfo::WfsDeltaBlocksInfo(std::shared_ptr<BlockList> blocks, int64_t generation)
    : deltaBlocks(std::move(blocks)), deltaGeneration(generation) {}

WfsDeltaBlocksInfo::WfsDeltaBlocksInfo(int64_t file, int64_t generation) : deltaGeneration(generation), fileId(file) {}

void WfsDeltaBlocksInfo::addDeltaBlockInfo(std::shared_ptr<WfsDeltaBlockInfo> block) {
    // Dropping null here keeps it out of the list for the methods that dereference entries.
    if (!block) {
        return;
    }
    if (!deltaBlocks) {
        deltaBlocks = std::make_shared<BlockList>();
    }
    deltaBlocks->push_back(std::move(block));
}

void WfsDeltaBlocksInfo::addDeltaBlockInfos(const std::shared_ptr<BlockList>& blocks) {
    if (!blocks || blocks->empty()) {
        return;
    }
    if (!deltaBlocks) {
        // The first list is adopted as it is, so later additions here also show in the caller's
        // list. Once a list exists, only the block pointers are appended.
        deltaBlocks = blocks;
        return;
    }
    deltaBlocks->insert(deltaBlocks->end(), blocks->begin(), blocks->end());
}

std::shared_ptr<WfsDeltaBlockInfo> WfsDeltaBlocksInfo::get(int index) const {
    // With three blocks, indexes 0 to 2 return a block, while -1 and 3 return null.
    if (!deltaBlocks || index < 0 || static_cast<size_t>(index) >= deltaBlocks->size()) {
        return nullptr;
    }
    return (*deltaBlocks)[index];
}

std::shared_ptr<std::string> WfsDeltaBlocksInfo::getDeltaOpStr() const {
    return std::make_shared<std::string>(EnumNameWfsDeltaOp(deltaOp));
}

std::shared_ptr<std::string> WfsDeltaBlocksInfo::toString() const {
    auto text = std::make_shared<std::string>("WfsDeltaBlocks [");
    text->append(" id ").append(std::to_string(fileId));
    text->append(" dg ").append(std::to_string(deltaGeneration));
    text->append(", in snapshot ").append(snapshot ? "1" : "0");
    text->append(" dt ").append(EnumNameWfsDeltaOp(deltaOp));
    // A null list and an empty one print the same text.
    if (deltaBlocks && !deltaBlocks->empty()) {
        for (const auto& block : *deltaBlocks) {
            text->append(*block->toString()).append(",");
        }
    } else {
        text->append(" empty blocks");
    }
    text->append(" ]");
    return text;
}

std::shared_ptr<std::vector<std::shared_ptr<WfsDeltaBlockProto>>> WfsDeltaBlocksInfo::toProto() const {
    auto protos = std::make_shared<std::vector<std::shared_ptr<WfsDeltaBlockProto>>>();
    // A null list gives an empty vector, not null, so encode can pass the result on without a
    // check.
    if (deltaBlocks) {
        protos->reserve(deltaBlocks->size());
        for (const auto& block : *deltaBlocks) {
            protos->push_back(block->toProto());
        }
    }
    return protos;
}

std::shared_ptr<std::string> WfsDeltaBlocksInfo::encode() const {
    WfsDeltaBlocksProto proto;
    proto.setBlocks(toProto());
    proto.setDeltaOp(WfsDeltaOp::NormalBlock);
    return proto.encode();
}

std::shared_ptr<WfsDeltaBlocksInfo> WfsDeltaBlocksInfo::decodeFromBackend(const std::shared_ptr<std::string>& key,
                                                                          const std::shared_ptr<std::string>& buffer) {
    std::shared_ptr<WfsStatus> status;
    return decodeFromBackend(key, buffer, status);
}

std::shared_ptr<WfsDeltaBlocksInfo> WfsDeltaBlocksInfo::decodeFromBackend(const std::shared_ptr<std::string>& key,
                                                                          const std::shared_ptr<std::string>& buffer,
                                                                          std::shared_ptr<WfsStatus>& status) {
    status = WfsDeltaBlocksProto::verify(buffer);
    if (!status->ok()) {
        return nullptr;
    }
    auto proto = WfsDeltaBlocksProto::fromData(buffer);
    auto blocks = std::make_shared<BlockList>();
    // A buffer without a block vector is accepted and gives an empty list.
    if (auto elements = proto->getBlocks()) {
        blocks->reserve(elements->size());
        for (const auto& element : *elements) {
            auto block = WfsDeltaBlockInfo::fromProto(*element, status);
            // One damaged import record fails the whole decode, since a shortened list would look
            // complete. fromProto has set the status.
            if (!block) {
                return nullptr;
            }
            blocks->push_back(std::move(block));
        }
    }

    // The key has the form file id, dash, generation: "12-7" gives file 12 and generation 7, while
    // "12" and "1-2-3" fail the count of two parts.
    int64_t fileId = -1;
    int64_t generation = -1;
    bool parsed = false;
    if (key && !key->empty()) {
        auto parts = WdoStrUtil::splitString(*key, "-");
        parsed = parts->size() == 2 && deltaKeyNumber(*(*parts)[0], fileId) &&
                 deltaKeyNumber(*(*parts)[1], generation) && generation != -1;
    }
    // The generation has no other source, so a bad key fails the decode even though the blocks
    // were read, and the status changes from OK to Corruption.
    if (!parsed) {
        const std::string shown = wcomOrNull(key);
        LOG(WARNING) << "Failed to get delta generation from " << shown;
        status = WfsStatus::Corruption("Failed to get delta generation from " + shown);
        return nullptr;
    }
    // The generation is kept on the list object only; the blocks in it still have their default of
    // -1.
    auto info = std::make_shared<WfsDeltaBlocksInfo>(blocks, generation);
    info->setFileId(fileId);
    info->setDeltaOp(proto->getDeltaOp());
    return info;
}
