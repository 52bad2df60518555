#pragma once

#include <memory>
#include <string>

// The identifier of a block access token. No implementation exists in this system.
class WfsTokenIdentifier {
public:
    virtual ~WfsTokenIdentifier() = default;
    virtual std::shared_ptr<std::string> getBytes() = 0;
    virtual std::shared_ptr<std::string> getKind() = 0;
};
