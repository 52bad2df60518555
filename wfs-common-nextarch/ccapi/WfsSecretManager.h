#pragma once

#include <memory>
#include <string>

#include "wfs-common-nextarch/ccapi/WfsTokenIdentifier.h"

// Computes the password of a token identifier. No implementation exists in this system.
class WfsSecretManager {
public:
    virtual ~WfsSecretManager() = default;
    virtual std::shared_ptr<std::string> createPassword(const std::shared_ptr<WfsTokenIdentifier>& identifier) = 0;
};
