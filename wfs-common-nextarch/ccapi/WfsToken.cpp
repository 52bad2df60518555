/*
 * Builds a token from four ready strings, or from an identifier object and a secret manager that
 * makes the password.
 */
#include "wfs-common-nextarch/ccapi/WfsToken.h"

WfsToken::WfsToken(std::shared_ptr<std::string> identifier_, std::shared_ptr<std::string> password_,
                   std::shared_ptr<std::string> kind_, std::shared_ptr<std::string> service_)
    : identifier(std::move(identifier_)),
      password(std::move(password_)),
      kind(std::move(kind_)),
      service(std::move(service_)) {}

// Both pointers are dereferenced unchecked, so neither may be null. The service becomes an empty
// string, not a null pointer.
WfsToken::WfsToken(const std::shared_ptr<WfsTokenIdentifier>& tokenIdentifier,
                   const std::shared_ptr<WfsSecretManager>& secretManager) {
    password = secretManager->createPassword(tokenIdentifier);
    identifier = tokenIdentifier->getBytes();
    kind = tokenIdentifier->getKind();
    service = std::make_shared<std::string>();
}
