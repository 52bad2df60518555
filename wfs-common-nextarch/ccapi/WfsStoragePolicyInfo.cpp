#include "wfs-common-nextarch/ccapi/WfsStoragePolicyInfo.h"

#include "wfs-common-nextarch/ccapi/WfsStoragePolicyOptionsProto.h"

std::shared_ptr<std::string> WfsStoragePolicyInfo::toString() const {
    return std::make_shared<std::string>("restoreDays=" + std::to_string(restoreDays_));
}

std::shared_ptr<std::string> WfsStoragePolicyInfo::encode(const std::shared_ptr<WfsStoragePolicyInfo>& info) {
    if (!info) {
        return nullptr;
    }
    WfsStoragePolicyOptionsProto proto;
    proto.setRestoreDays(info->getRestoreDays());
    return proto.encode();
}

std::shared_ptr<WfsStoragePolicyInfo> WfsStoragePolicyInfo::decode(const std::shared_ptr<std::string>& data) {
    if (!data || data->empty()) {
        return nullptr;
    }
    auto proto = WfsStoragePolicyOptionsProto::fromData(data);
    if (!proto) {
        return nullptr;
    }
    auto info = std::make_shared<WfsStoragePolicyInfo>();
    info->setRestoreDays(proto->getRestoreDays());
    return info;
}
