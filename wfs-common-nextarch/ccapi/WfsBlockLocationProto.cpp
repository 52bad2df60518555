#include "wfs-common-nextarch/ccapi/WfsBlockLocationProto.h"

#include "wfs-common-nextarch/ccapi/WfsFlatBufferUtil.h"

WfsBlockLocationProto::WfsBlockLocationProto(std::shared_ptr<std::string> data, const WfsBlockLocation* table)
    : data_(std::move(data)), table_(table), dirty_(true) {}

std::shared_ptr<std::string> WfsBlockLocationProto::getPrimary() {
    if (!primary_) {
        primary_ = table_ != nullptr ? WfsFlatBufferUtil::copyString(table_->primary()) : nullptr;
    }
    return *primary_;
}

void WfsBlockLocationProto::setPrimary(std::shared_ptr<std::string> primary) {
    primary_ = std::move(primary);
    dirty_ = true;
}

std::shared_ptr<std::string> WfsBlockLocationProto::getSecondary() {
    if (!secondary_) {
        secondary_ = table_ != nullptr ? WfsFlatBufferUtil::copyString(table_->secondary()) : nullptr;
    }
    return *secondary_;
}

void WfsBlockLocationProto::setSecondary(std::shared_ptr<std::string> secondary) {
    secondary_ = std::move(secondary);
    dirty_ = true;
}
