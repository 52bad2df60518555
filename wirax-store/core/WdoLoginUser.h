#pragma once

#include <memory>
#include <string>

// The user a store is opened for: a name and, for token logins, the method and the token.
// Any part may be absent. Built before the store and only read afterwards.
class WdoLoginUser {
public:
    WdoLoginUser() = default;
    explicit WdoLoginUser(std::shared_ptr<std::string> userName, std::shared_ptr<std::string> method = nullptr,
                          std::shared_ptr<std::string> token = nullptr)
        : userName(std::move(userName)), method(std::move(method)), token(std::move(token)) {}

    std::shared_ptr<std::string> userName;
    std::shared_ptr<std::string> method;
    std::shared_ptr<std::string> token;
};
