#pragma once

#include <memory>
#include <string>
#include <vector>

// A bucket inventory rule: where the inventory goes, how often, and which fields it lists.
class WdoBucketInventoryConfiguration {
public:
    using StringPtr = std::shared_ptr<std::string>;

    StringPtr id;
    bool isEnabled = false;
    StringPtr filterPrefix;
    StringPtr accountId;
    StringPtr roleName;
    StringPtr format;
    StringPtr bucket;
    StringPtr destinationPrefix;
    StringPtr encryption;
    StringPtr frequency;
    StringPtr includedObjectVersions;
    std::shared_ptr<std::vector<StringPtr>> optionalFields;
};
