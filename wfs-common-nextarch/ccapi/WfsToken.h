#pragma once

#include <memory>
#include <string>

#include "wfs-common-nextarch/ccapi/WfsSecretManager.h"
#include "wfs-common-nextarch/ccapi/WfsTokenIdentifier.h"

// The block access token that travels with a located block. The password is a secret: it
// is never part of a text form.
class WfsToken {
public:
    WfsToken(std::shared_ptr<std::string> identifier, std::shared_ptr<std::string> password,
             std::shared_ptr<std::string> kind, std::shared_ptr<std::string> service);
    WfsToken(const std::shared_ptr<WfsTokenIdentifier>& tokenIdentifier,
             const std::shared_ptr<WfsSecretManager>& secretManager);

    const std::shared_ptr<std::string>& getIdentifier() const { return identifier; }
    const std::shared_ptr<std::string>& getPassword() const { return password; }
    const std::shared_ptr<std::string>& getKind() const { return kind; }
    const std::shared_ptr<std::string>& getService() const { return service; }

private:
    std::shared_ptr<std::string> identifier;
    std::shared_ptr<std::string> password;
    std::shared_ptr<std::string> kind;
    std::shared_ptr<std::string> service;
};
