#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsUnarchiveInnerRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsUnarchiveInnerResponse.h"

class WfsStoreHandleCtx;

// Unarchives the data of a path into the storage policy of a storage class (unarchive).
// Classes 1 Standard to 5 DeepColdArchive map to the policies 65 to 69; any other class is
// refused before anything is sent, never sent as "no policy".
class WfsUnarchiveInnerCall : public WfsHttpBaseCall {
public:
    explicit WfsUnarchiveInnerCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void setStorageClass(int8_t storageClass);
    // The policy id of a storage class, 0 for a class that has none.
    int8_t convertStorageClass(int8_t storageClass) const;
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsUnarchiveInnerRequest>& getRequest() const { return request; }
    const std::shared_ptr<WfsUnarchiveInnerResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WfsUnarchiveInnerRequest> request;
    std::shared_ptr<WfsUnarchiveInnerResponse> response;
    // The class last given to setStorageClass when it has no policy.
    std::optional<int32_t> unknownClass;
};
