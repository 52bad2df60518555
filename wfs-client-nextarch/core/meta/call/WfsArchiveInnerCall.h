#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "wfs-client-nextarch/core/meta/call/WfsArchiveInnerRequest.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallOf.h"
#include "wfs-client-nextarch/core/meta/response/WfsArchiveInnerResponse.h"

// Moves a path's block objects to a storage class (archive). The class is sent as its
// policy id: Standard 65, IA 66, Archive 67, ColdArchive 68, DeepColdArchive 69. A class
// outside these is refused (30004 "Invalid storage class <n>") before anything is sent:
// sent as policy 0 it would ask the service to pick one.
class WfsArchiveInnerCall : public WfsInnerCallOf<WfsArchiveInnerRequest, WfsArchiveInnerResponse> {
public:
    using WfsInnerCallOf::WfsInnerCallOf;

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void setStorageClass(int8_t storageClass);
    // The policy id of a storage class; 0 for a class without one.
    int8_t convertStorageClass(int8_t storageClass) const;
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);

private:
    std::optional<int32_t> unknownClass;
};
