#include "wfs-common-nextarch/ccapi/WfsBlockInfo.h"

#include <sstream>

#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/ccapi/WfsDeltaBlock_generated.h"
#include "wfs-common-nextarch/ccapi/WfsFbBlockInfoProto.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-store/core/WdoStrUtil.h"

WfsBlockInfo::WfsBlockInfo() : backLoc(std::make_shared<std::string>(WfsConstant::KVY_DEFAULT_BACKEND_LOCATION)) {}

WfsBlockInfo::WfsBlockInfo(std::shared_ptr<std::string> backendLocation) : backLoc(std::move(backendLocation)) {}

bool WfsBlockInfo::isCompleteBlock() const { return !ucFeature || ucFeature->getUcState() == 0; }

void WfsBlockInfo::setInodeBlockKey(const std::shared_ptr<std::string>& key) {
    inodeBlockKey = key;
    fid = nullptr;
    if (!key || key->empty()) {
        return;
    }
    auto pieces = WdoStrUtil::splitString(*key, "-");
    if (!pieces->empty()) {
        fid = pieces->front();
    }
}

std::shared_ptr<std::string> WfsBlockInfo::toString() const {
    // Texts print up to their first zero byte.
    auto text = [](const std::shared_ptr<std::string>& s) { return s ? s->c_str() : kWcomNullText; };
    std::ostringstream out;
    out << "[ Block " << text(inodeBlockKey) << ", id " << id << " fid " << text(fid) << ", size " << size
        << " isComplete " << (isCompleteBlock() ? "1" : "0") << ", type "
        << EnumNameWfsBackendType(static_cast<WfsBackendType>(static_cast<int8_t>(type))) << ", backLoc "
        << text(backLoc) << ", truncated " << (truncated ? "1" : "0") << ", blockCrc " << blockCrc << ", gs " << gs
        << ", ver " << ver << ", off " << off << " ]";
    return std::make_shared<std::string>(out.str());
}

std::shared_ptr<std::string> WfsBlockInfo::encode() {
    WfsFbBlockInfoProto proto;
    proto.setId(id);
    proto.setGs(gs);
    proto.setLocations(locations);
    proto.setSize(size);
    proto.setAuxShort(auxShort);
    if (ucFeature) {
        // A feature read from a stored value and not changed gives back its stored bytes.
        proto.setUcFeature(ucFeature->encode());
    }
    proto.setType(type);
    proto.setBackLoc(backLoc);
    proto.setTruncated(truncated);
    proto.setBlockCrc(blockCrc);
    proto.setVer(ver);
    proto.setOff(off);
    return proto.encode();
}

std::shared_ptr<WfsBlockInfo> WfsBlockInfo::decodeFromBackend(const std::shared_ptr<std::string>& key,
                                                              const std::shared_ptr<std::string>& value) {
    std::shared_ptr<WfsStatus> status;
    return decodeFromBackend(key, value, status);
}

std::shared_ptr<WfsBlockInfo> WfsBlockInfo::decodeFromBackend(const std::shared_ptr<std::string>& key,
                                                              const std::shared_ptr<std::string>& value,
                                                              std::shared_ptr<WfsStatus>& status) {
    status = WfsFbBlockInfoProto::verify(value);
    if (!status->ok()) {
        return nullptr;
    }
    auto proto = WfsFbBlockInfoProto::fromData(value);
    auto record = std::make_shared<WfsBlockInfo>();
    record->id = proto->getId();
    record->gs = proto->getGs();
    record->size = proto->getSize();
    record->auxShort = proto->getAuxShort();
    record->type = proto->getType();
    record->truncated = proto->getTruncated();
    record->blockCrc = proto->getBlockCrc();
    record->ver = proto->getVer();
    record->off = proto->getOff();
    record->locations = proto->getLocations();

    // A damaged feature must not turn a block that is still being written into a complete
    // one: the value is refused instead. An empty feature string holds no feature.
    auto featureBytes = proto->getUcFeature();
    if (featureBytes && !featureBytes->empty()) {
        auto featureStatus = WfsBlockUCFeatureProto::verify(featureBytes);
        if (!featureStatus->ok()) {
            status = WfsStatus::Corruption("under-construction feature of block " + std::to_string(record->id) + ": " +
                                           featureStatus->getMessage());
            return nullptr;
        }
        record->ucFeature = proto->getUcFeatureInfo();
    }

    auto backLoc = proto->getBackLoc();
    if (backLoc && !backLoc->empty()) {
        record->backLoc = backLoc;
    }
    record->setInodeBlockKey(key);
    return record;
}
