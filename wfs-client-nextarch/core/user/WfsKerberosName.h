#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-common-nextarch/ccapi/WfsStatus.h"

// A user name split as a Kerberos principal "service/host@realm". A name without "@" is a
// plain short name and becomes the service name.
class WfsKerberosName {
public:
    WfsKerberosName() = default;

    // OK (fields filled), or code 30005 for a name with "@" that is no principal; the
    // fields keep their earlier values on failure. An empty name changes nothing.
    std::shared_ptr<WfsStatus> parse(const std::string& name);
    uint64_t hash_value() const;

    std::string serviceName;
    std::string hostName;
    std::string realm;
};
