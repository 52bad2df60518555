#pragma once

#include <memory>
#include <string>

// The query sub-resources and keys of the namespace RPCs: "dfs" for the ordinary RPCs,
// "dfsadmin" for the administrative ones.
inline const std::shared_ptr<std::string> NS_DFS = std::make_shared<std::string>("dfs");
inline const std::shared_ptr<std::string> NS_ADMIN = std::make_shared<std::string>("dfsadmin");
inline const std::shared_ptr<std::string> NS_SECURITY = std::make_shared<std::string>("dfssecurity");
inline const std::shared_ptr<std::string> NS_ECHO = std::make_shared<std::string>("dfs");
inline const std::shared_ptr<std::string> REQUEST_USER_KEY = std::make_shared<std::string>("user");
