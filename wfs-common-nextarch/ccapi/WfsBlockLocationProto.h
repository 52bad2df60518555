#pragma once

#include <memory>
#include <optional>
#include <string>

#include "wfs-common-nextarch/ccapi/WfsBlockInfo_generated.h"

// Wrapper of the stored table WfsBlockLocation: one location of a block (two texts). Exists
// as an element view of a WfsFbBlockInfo buffer or created empty; its table is built by
// WfsFbBlockInfoProto::toOffset. Not safe for concurrent use: getters fill caches.
class WfsBlockLocationProto {
public:
    WfsBlockLocationProto() = default;
    WfsBlockLocationProto(std::shared_ptr<std::string> data, const WfsBlockLocation* table);

    std::shared_ptr<std::string> getPrimary();
    void setPrimary(std::shared_ptr<std::string> primary);
    std::shared_ptr<std::string> getSecondary();
    void setSecondary(std::shared_ptr<std::string> secondary);

private:
    std::shared_ptr<std::string> data_;
    const WfsBlockLocation* table_ = nullptr;
    bool dirty_ = true;
    std::optional<std::shared_ptr<std::string>> primary_;
    std::optional<std::shared_ptr<std::string>> secondary_;
};
