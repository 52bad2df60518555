#pragma once

#include <memory>
#include <string>
#include <vector>

// A user and the groups the namespace should map it to.
struct WfsUserGroupsMapping {
    std::shared_ptr<std::string> user;
    std::shared_ptr<std::vector<std::shared_ptr<std::string>>> groups;
};

// Who may act as a proxy for which users, groups and hosts.
struct WfsProxyUserRule {
    std::shared_ptr<std::string> proxyUser;
    std::shared_ptr<std::vector<std::shared_ptr<std::string>>> users;
    std::shared_ptr<std::vector<std::shared_ptr<std::string>>> groups;
    std::shared_ptr<std::vector<std::shared_ptr<std::string>>> hosts;
};
