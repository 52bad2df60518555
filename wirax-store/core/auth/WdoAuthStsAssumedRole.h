#pragma once

#include <memory>
#include <string>

// The identity of an assumed role as the security-token service reports it.
class WdoAuthStsAssumedRole {
public:
    WdoAuthStsAssumedRole(std::shared_ptr<std::string> arn_, std::shared_ptr<std::string> assumedRoleId_)
        : arn(std::move(arn_)), assumedRoleId(std::move(assumedRoleId_)) {}
    virtual ~WdoAuthStsAssumedRole() = default;

    std::shared_ptr<std::string> arn;
    std::shared_ptr<std::string> assumedRoleId;
};
