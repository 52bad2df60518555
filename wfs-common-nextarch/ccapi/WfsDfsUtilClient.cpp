#include "wfs-common-nextarch/ccapi/WfsDfsUtilClient.h"

#include <array>
#include <string_view>

#include "wfs-common-nextarch/ccapi/WfsDatanodeInfo.h"
#include "wirax-store/core/WdoStrUtil.h"

namespace {
constexpr std::array<std::string_view, 4> kDfsAclEntryTypeNames = {"USER", "GROUP", "MASK", "OTHER"};
constexpr std::array<std::string_view, 8> kDfsFsActionNames = {"NONE", "EXECUTE",      "WRITE",      "WRITE_EXECUTE",
                                                               "READ", "READ_EXECUTE", "READ_WRITE", "ALL"};

template <size_t N>
int32_t dfsIndexOfName(const std::array<std::string_view, N>& names, const std::shared_ptr<std::string>& name) {
    if (!name) {
        return 0;
    }
    for (size_t i = 0; i < N; ++i) {
        if (names[i] == *name) {
            return static_cast<int32_t>(i);
        }
    }
    return 0;
}
}  // namespace

float WfsDfsUtilClient::getPercentUsed(int64_t used, int64_t capacity) {
    return capacity <= 0 ? 100.0f : 100.0f * static_cast<float>(used) / static_cast<float>(capacity);
}

float WfsDfsUtilClient::getPercentRemaining(int64_t remaining, int64_t capacity) {
    return capacity <= 0 ? 0.0f : static_cast<float>(remaining) * 100.0f / static_cast<float>(capacity);
}

int32_t WfsDfsUtilClient::parseAclEntryTypeFromString(const std::shared_ptr<std::string>& name) {
    return dfsIndexOfName(kDfsAclEntryTypeNames, name);
}

int32_t WfsDfsUtilClient::getFsAction(const std::shared_ptr<std::string>& name) {
    return dfsIndexOfName(kDfsFsActionNames, name);
}

bool WfsDfsUtilClient::nodeEquals(const std::shared_ptr<WfsNode>& a, const std::shared_ptr<WfsNode>& b) {
    auto da = std::dynamic_pointer_cast<WfsDatanodeInfo>(a);
    auto db = std::dynamic_pointer_cast<WfsDatanodeInfo>(b);
    if (da && db) {
        return static_cast<const WfsDatanodeID&>(*da) == static_cast<const WfsDatanodeID&>(*db);
    }
    return WdoStrUtil::equals(a->getNetworkLocation(), b->getNetworkLocation()) &&
           WdoStrUtil::equals(a->getName(), b->getName());
}
