#include "wfs-common-nextarch/ccapi/WfsLocatedBlock.h"

#include "wfs-common-nextarch/ccapi/WfsStorageType.h"
#include "wirax-base/core/WcomNullText.h"

WfsLocatedBlock::WfsLocatedBlock()
    : block(std::make_shared<WfsExtendedBlock>()),
      locations(std::make_shared<LocationList>()),
      cachedLocations(std::make_shared<DatanodeList>()) {}

WfsLocatedBlock::WfsLocatedBlock(std::shared_ptr<WfsExtendedBlock> block_, std::shared_ptr<LocationList> locations_,
                                 std::shared_ptr<DatanodeList> cached)
    : block(std::move(block_)), locations(std::move(locations_)), cachedLocations(std::move(cached)) {}

WfsLocatedBlock::WfsLocatedBlock(std::shared_ptr<WfsExtendedBlock> block_, const std::shared_ptr<DatanodeList>& locs,
                                 std::shared_ptr<StorageIdList> ids, std::shared_ptr<StorageTypeList> types,
                                 int64_t offset, bool corrupt_, std::shared_ptr<DatanodeList> cached)
    : block(std::move(block_)),
      startOffset(offset),
      locations(std::make_shared<LocationList>()),
      storageIDs(ids ? std::move(ids) : std::make_shared<StorageIdList>()),
      storageTypes(types ? std::move(types) : std::make_shared<StorageTypeList>()),
      corrupt(corrupt_),
      cachedLocations(cached ? std::move(cached) : std::make_shared<DatanodeList>()) {
    if (!locs) {
        return;
    }
    for (size_t i = 0; i < locs->size(); ++i) {
        const int32_t type = storageTypes->empty() ? WfsStorageType::getDefaultType() : storageTypes->at(i);
        auto id = storageIDs->empty() ? nullptr : storageIDs->at(i);
        locations->push_back(std::make_shared<WfsDatanodeInfoWithStorage>((*locs)[i], std::move(id), type));
    }
}

WfsLocatedBlock::WfsLocatedBlock(std::shared_ptr<WfsExtendedBlock> block_, const std::shared_ptr<DatanodeList>& locs)
    : WfsLocatedBlock(std::move(block_), locs, nullptr, nullptr, -1, false, nullptr) {}

WfsLocatedBlock::WfsLocatedBlock(const WfsLocatedBlock& other)
    : block(std::make_shared<WfsExtendedBlock>(*other.block)),
      startOffset(other.startOffset),
      locations(other.locations),
      storageIDs(other.storageIDs),
      storageTypes(other.storageTypes),
      corrupt(other.corrupt),
      token(other.token),
      cachedLocations(std::make_shared<DatanodeList>()) {}

void WfsLocatedBlock::setLocations(std::shared_ptr<LocationList> value) {
    locations = value ? std::move(value) : std::make_shared<LocationList>();
}

void WfsLocatedBlock::setLocations(const std::shared_ptr<DatanodeList>& value) {
    locations = std::make_shared<LocationList>();
    if (!value) {
        return;
    }
    for (const auto& node : *value) {
        if (auto withStorage = std::dynamic_pointer_cast<WfsDatanodeInfoWithStorage>(node)) {
            locations->push_back(withStorage);
        } else {
            locations->push_back(
                std::make_shared<WfsDatanodeInfoWithStorage>(node, nullptr, WfsStorageType::getDefaultType()));
        }
    }
}

std::shared_ptr<WfsLocatedBlock::DatanodeList> WfsLocatedBlock::getLocations() const {
    return std::make_shared<DatanodeList>(locations->begin(), locations->end());
}

void WfsLocatedBlock::updateCachedStorageInfo() {
    // Lists the default constructor left absent are created here rather than dereferenced.
    if (!storageIDs) {
        storageIDs = std::make_shared<StorageIdList>();
    }
    if (!storageTypes) {
        storageTypes = std::make_shared<StorageTypeList>();
    }
    storageIDs->resize(locations->size());
    storageTypes->resize(locations->size(), 0);
    for (size_t i = 0; i < locations->size(); ++i) {
        (*storageIDs)[i] = (*locations)[i]->getStorageID();
        (*storageTypes)[i] = (*locations)[i]->getStorageType();
    }
}

std::string WfsLocatedBlock::toString() const {
    std::string text = "WfsLocatedBlock {";
    text += block->toString();
    text += "; getBlockSize()=" + std::to_string(getBlockSize());
    text += "; corrupt=";
    text += corrupt ? "1" : "0";
    text += "; offset=" + std::to_string(startOffset);
    text += "; locs=[";
    for (size_t i = 0; i < locations->size(); ++i) {
        if (i > 0) {
            text += ",";
        }
        const auto& addr = (*locations)[i]->getXferAddr();
        text += wcomOrNull(addr);
    }
    text += "]}";
    return text;
}
