// Feeds random and damaged buffers to the decoders of the stored block tables. A buffer is
// either refused (null, with a Corruption status) or decoded into a record that encodes
// again and decodes to the same values; nothing may read outside the buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "wfs-common-nextarch/ccapi/WfsBlockInfo.h"
#include "wfs-common-nextarch/ccapi/WfsDeltaBlocksInfo.h"
#include "wfs-common-nextarch/ccapi/WfsFbBlockInfoProto.h"

namespace {

// Aborts instead of using assert, so the checks still run in builds that define NDEBUG, and the
// fuzzer keeps the input that failed.
void fuzzCheck(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Fills one location and one replica inside the feature, so the encoded bytes contain nested
// records and later byte flips can land in their lengths and contents, not just in the flat
// fields.
std::shared_ptr<std::string> sampleBlockValue() {
    WfsBlockInfo info;
    info.setId(7);
    info.setSize(4096);
    auto locations = std::make_shared<WfsBlockInfo::LocationList>();
    auto location = std::make_shared<WfsBlockLocationProto>();
    location->setPrimary(std::make_shared<std::string>("primary"));
    locations->push_back(location);
    info.setLocations(locations);
    auto feature = std::make_shared<WfsBlockUCFeatureProto>();
    feature->setUcState(1);
    auto replicas = std::make_shared<WfsBlockUCFeatureProto::ReplicaList>();
    replicas->push_back(std::make_shared<WfsReplicaUCFeatureProto>());
    feature->setReplicas(replicas);
    info.setUcFeature(feature);
    return info.encode();
}

// Nests an import record inside a block inside a generation, which gives the damaged buffers three
// levels to break.
std::shared_ptr<std::string> sampleDeltaValue() {
    auto block = std::make_shared<WfsDeltaBlockInfo>();
    block->setNumBytes(10);
    auto obj = std::make_shared<WfsObjImportBlockInfoProto>();
    obj->setMd5(std::make_shared<std::string>("md5"));
    block->setObjImportBlock(obj);
    WfsDeltaBlocksInfo generation(1, 2);
    generation.addDeltaBlockInfo(block);
    return generation.encode();
}

void decodeBlockInfo(const std::shared_ptr<std::string>& value) {
    std::shared_ptr<WfsStatus> status;
    auto info = WfsBlockInfo::decodeFromBackend(std::make_shared<std::string>("16385-1"), value, status);
    // The decoder has to set the status on both outcomes, and a record comes back exactly when
    // that status is ok.
    fuzzCheck(status != nullptr && (info != nullptr) == status->ok());
    if (!info) {
        return;
    }
    // The text is dropped. The call makes the printer visit the decoded fields, so a bad one shows
    // up as a crash or a sanitizer report.
    info->toString();
    if (info->getUcFeature()) {
        if (auto& replicas = info->getUcFeature()->getReplicas()) {
            for (auto& replica : *replicas) {
                replica->getReplicaData();
            }
        }
    }
    // Decoded this time without a key or a status, so the values compared below have to come from
    // the encoded bytes alone.
    auto again = WfsBlockInfo::decodeFromBackend(nullptr, info->encode());
    fuzzCheck(again != nullptr);
    fuzzCheck(again->getId() == info->getId() && again->getSize() == info->getSize() &&
              again->getOff() == info->getOff() && again->getBlockCrc() == info->getBlockCrc() &&
              again->isCompleteBlock() == info->isCompleteBlock() && *again->getBackLoc() == *info->getBackLoc());
}

void decodeDelta(const std::shared_ptr<std::string>& value) {
    std::shared_ptr<WfsStatus> status;
    auto generation = WfsDeltaBlocksInfo::decodeFromBackend(std::make_shared<std::string>("5-3"), value, status);
    // The status is dereferenced on either outcome, so a successful decode must set it too.
    fuzzCheck((generation != nullptr) == status->ok());
    if (generation) {
        generation->toString();
        auto again = WfsDeltaBlocksInfo::decodeFromBackend(std::make_shared<std::string>("5-3"), generation->encode());
        fuzzCheck(again != nullptr && again->getDeltaBlocks()->size() == generation->getDeltaBlocks()->size());
    }
    // The same bytes are also tried as a single delta record. Either outcome is accepted here;
    // only a successful one is printed.
    auto single = WfsDeltaBlockInfo::decodeFromBackend(value);
    if (single) {
        single->toString();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    // Mode 0: the input itself is the buffer. Modes 1 and 2: a valid stored value, cut at a
    // chosen length and with chosen bytes flipped.
    const uint8_t mode = data[0] % 3;
    std::shared_ptr<std::string> value;
    if (mode == 0) {
        value = std::make_shared<std::string>(reinterpret_cast<const char*>(data + 1), size - 1);
    } else {
        value = mode == 1 ? sampleBlockValue() : sampleDeltaValue();
        if (size > 1) {
            // The modulus is the size plus one, so both an empty and an uncut value can be chosen:
            // for a 40-byte value, 40 keeps it whole and 41 gives 0.
            value->resize(data[1] % (value->size() + 1));
        }
        // Bytes from index 2 on are read as pairs of position and XOR mask; with a 10-byte value
        // the pair 23, 1 flips the lowest bit of byte 3. An odd last byte is ignored, and the
        // empty test prevents a modulus of zero.
        for (size_t i = 2; i + 1 < size && !value->empty(); i += 2) {
            (*value)[data[i] % value->size()] ^= static_cast<char>(data[i + 1]);
        }
    }
    decodeBlockInfo(value);
    decodeDelta(value);
    return 0;
}
