#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-common-nextarch/ccapi/WfsNode.h"

// Percentage formulas, ACL name tables and topology node equality. Stateless.
class WfsDfsUtilClient {
public:
    // 100 when the capacity is 0 or less.
    static float getPercentUsed(int64_t used, int64_t capacity);
    // 0 when the capacity is 0 or less.
    static float getPercentRemaining(int64_t remaining, int64_t capacity);
    // USER 0, GROUP 1, MASK 2, OTHER 3; exact, case-sensitive; anything else 0.
    static int32_t parseAclEntryTypeFromString(const std::shared_ptr<std::string>& name);
    // NONE 0 ... ALL 7; exact, case-sensitive; anything else 0.
    static int32_t getFsAction(const std::shared_ptr<std::string>& name);
    // Datanode identity for two datanodes, else equal location and name. Both present.
    static bool nodeEquals(const std::shared_ptr<WfsNode>& a, const std::shared_ptr<WfsNode>& b);
};
