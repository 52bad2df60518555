#include "wfs-common-nextarch/ccapi/WfsStoragePolicyOptionsProto.h"

#include "wfs-common-nextarch/ccapi/WfsStoragePolicyOptions_generated.h"

namespace {

constexpr size_t kWfsPolicyBuilderInitialSize = 1024;

}  // namespace

std::shared_ptr<WfsStoragePolicyOptionsProto> WfsStoragePolicyOptionsProto::fromData(
    const std::shared_ptr<std::string>& buffer) {
    if (!buffer || buffer->empty() || buffer->size() >= FLATBUFFERS_MAX_BUFFER_SIZE) {
        return nullptr;
    }
    // Every buffer is verified, whatever its size: stored and received buffers are read
    // through offsets that must stay inside them.
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer->data());
    flatbuffers::Verifier::Options options;
    options.max_depth = 64;
    options.max_tables = 1000000;
    options.check_alignment = true;
    flatbuffers::Verifier verifier(bytes, buffer->size(), options);
    if (!VerifyWfsStoragePolicyOptionsBuffer(verifier)) {
        return nullptr;
    }
    auto proto = std::make_shared<WfsStoragePolicyOptionsProto>();
    proto->data_ = buffer;
    proto->table_ = GetWfsStoragePolicyOptions(bytes);
    proto->dirty_ = false;
    return proto;
}

int32_t WfsStoragePolicyOptionsProto::getRestoreDays() {
    if (restoreDaysKnown_ || !table_) {
        return restoreDays_;
    }
    restoreDays_ = table_->restoreDays();
    restoreDaysKnown_ = true;
    return restoreDays_;
}

void WfsStoragePolicyOptionsProto::setRestoreDays(int32_t days) {
    restoreDays_ = days;
    restoreDaysKnown_ = true;
    dirty_ = true;
}

std::shared_ptr<std::string> WfsStoragePolicyOptionsProto::encode() {
    if (!dirty_) {
        return data_;
    }
    const int32_t days = getRestoreDays();  // a set value, or the viewed buffer's
    flatbuffers::FlatBufferBuilder builder(kWfsPolicyBuilderInitialSize);
    builder.ForceDefaults(true);  // the field is written even when it holds its default
    WfsStoragePolicyOptionsBuilder table(builder);
    table.add_restoreDays(days);
    builder.Finish(table.Finish());
    data_ = std::make_shared<std::string>(reinterpret_cast<const char*>(builder.GetBufferPointer()), builder.GetSize());
    table_ = GetWfsStoragePolicyOptions(data_->data());
    dirty_ = false;
    return data_;
}
