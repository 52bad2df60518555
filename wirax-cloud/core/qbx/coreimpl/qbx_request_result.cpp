#include <limits>

#include "wirax-cloud/core/qbx/coreimpl/qbx_exception.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_request.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_result.h"

namespace tavlon::lorvane {

namespace {

constexpr const char* kTableNotFound = "The table is not found.";

template <typename Map>
const typename Map::mapped_type& FindTable(const Map& map, const std::string& tableName) {
    const auto it = map.find(tableName);
    if (it == map.end()) {
        throw QBXClientException(kTableNotFound);
    }
    return it->second;
}

template <typename Map>
bool AnyFailed(const Map& map) {
    for (const auto& [table, results] : map) {
        for (const auto& result : results) {
            if (!result.IsSuccessful()) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

void RowQueryCriteria::SetTimestamp(int64_t timestamp) {
    // The range's end is exclusive; there is no version after the largest timestamp.
    if (timestamp == std::numeric_limits<int64_t>::max()) {
        throw QBXClientException("Invalid timestamp.");
    }
    mTimeRange.Set(TimeRange(timestamp, timestamp + 1));
}

MultiRowQueryCriteria& BatchGetRowRequest::GetCriteria(const std::string& tableName) {
    const auto it = mCriterias.find(tableName);
    if (it == mCriterias.end()) {
        throw QBXClientException(kTableNotFound);
    }
    return it->second;
}

const std::vector<BatchGetRowResult::RowResult>& BatchGetRowResult::GetRowResults(const std::string& tableName) const {
    return FindTable(mResults, tableName);
}

bool BatchGetRowResult::IsAllSuccessful() const { return !AnyFailed(mResults); }

const std::vector<BatchWriteRowResult::RowResult>& BatchWriteRowResult::GetPutRowResults(
    const std::string& tableName) const {
    return FindTable(mPutResults, tableName);
}

const std::vector<BatchWriteRowResult::RowResult>& BatchWriteRowResult::GetUpdateRowResults(
    const std::string& tableName) const {
    return FindTable(mUpdateResults, tableName);
}

const std::vector<BatchWriteRowResult::RowResult>& BatchWriteRowResult::GetDeleteRowResults(
    const std::string& tableName) const {
    return FindTable(mDeleteResults, tableName);
}

bool BatchWriteRowResult::IsAllSuccessful() const {
    return !AnyFailed(mPutResults) && !AnyFailed(mUpdateResults) && !AnyFailed(mDeleteResults);
}

bool BatchWriteRowResult::HasRowFailed(const TableToRowResults& results) const { return AnyFailed(results); }

}  // namespace tavlon::lorvane
