/*
 * Carries a listing page as plain data; each instance allocates its own strings and vectors, so
 * they can be read before anything is filled in.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class WdoObjectSummary;

// One page of a marker-based listing. Strings start empty, the lists as empty vectors.
class WdoListObjectsResult {
public:
    using StringPtr = std::shared_ptr<std::string>;

    virtual ~WdoListObjectsResult() = default;

    bool truncated = false;
    int32_t maxKeys = 1000;
    int32_t size = 0;
    StringPtr bucket = std::make_shared<std::string>();
    StringPtr marker = std::make_shared<std::string>();
    StringPtr delimiter = std::make_shared<std::string>();
    // Starts as an empty string, not null, so test its content to see whether a marker was set.
    StringPtr nextMarker = std::make_shared<std::string>();
    StringPtr prefix = std::make_shared<std::string>();
    std::shared_ptr<std::vector<StringPtr>> commonPrefixes = std::make_shared<std::vector<StringPtr>>();
    std::shared_ptr<std::vector<std::shared_ptr<WdoObjectSummary>>> objectList =
        std::make_shared<std::vector<std::shared_ptr<WdoObjectSummary>>>();
};
