/*
 * Carries a listing page as plain data whose strings and vectors exist from construction and
 * belong to that instance until a pointer is replaced or shared.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class WdoObjectSummary;

// One page of a continuation-token listing. Strings start empty, the lists as empty vectors.
class WdoListObjectsV2Result {
public:
    using StringPtr = std::shared_ptr<std::string>;

    virtual ~WdoListObjectsV2Result() = default;

    bool truncated = false;
    // Both counts are 64-bit here but 32-bit in WdoListObjectsResult, so moving values across
    // narrows them.
    int64_t maxKeys = 1000;
    int64_t keyCount = 0;
    StringPtr bucket = std::make_shared<std::string>();
    StringPtr prefix = std::make_shared<std::string>();
    StringPtr delimiter = std::make_shared<std::string>();
    StringPtr continuationToken = std::make_shared<std::string>();
    StringPtr nextContinuationToken = std::make_shared<std::string>();
    std::shared_ptr<std::vector<StringPtr>> commonPrefixes = std::make_shared<std::vector<StringPtr>>();
    std::shared_ptr<std::vector<std::shared_ptr<WdoObjectSummary>>> objectList =
        std::make_shared<std::vector<std::shared_ptr<WdoObjectSummary>>>();
};
