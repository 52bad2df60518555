#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "wfs-client-nextarch/core/user/WfsKerberosName.h"

// The user a file-system store acts for: the parsed configured name and an extra text.
class WfsUserInfo {
public:
    // name must not be null.
    std::shared_ptr<WfsStatus> parse(const std::shared_ptr<std::string>& name) { return kerberosName.parse(*name); }
    uint64_t hash_value() const {
        return (static_cast<uint64_t>(std::hash<std::string>()(extra)) ^ kerberosName.hash_value()) * 2u;
    }

    WfsKerberosName kerberosName;
    std::string extra;
};
