// Results of the wide-table client's row actions: the result base with the request and
// trace ids, the single-row results, the per-table row results of the batch actions and
// the page of a range read. Filled once by response decoding, then owned by the caller.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "wirax-cloud/core/qbx/coreimpl/qbx_optional.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_schema.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_types.h"

namespace tavlon::lorvane {

class QBXResult {
public:
    QBXResult() = default;
    QBXResult(const std::string& requestId, const std::string& traceId) : mRequestId(requestId), mTraceId(traceId) {}
    virtual ~QBXResult() = default;

    virtual const std::string& GetRequestId() const { return mRequestId; }
    virtual void SetRequestId(const std::string& requestId) { mRequestId = requestId; }
    virtual const std::string& GetTraceId() const { return mTraceId; }
    virtual void SetTraceId(const std::string& traceId) { mTraceId = traceId; }

private:
    std::string mRequestId;
    std::string mTraceId;
};

// The result of a single-row action: the row (null when there is none) and the capacity.
class SingleRowResult : public QBXResult {
public:
    SingleRowResult() = default;
    SingleRowResult(const QBXResult& ids, const std::shared_ptr<tavlon::lorvane::Row>& row,
                    const tavlon::lorvane::ConsumedCapacity& capacity)
        : QBXResult(ids.GetRequestId(), ids.GetTraceId()), mRow(row), mConsumedCapacity(capacity) {}

    const std::shared_ptr<tavlon::lorvane::Row>& GetRow() const { return mRow; }
    void SetRow(const std::shared_ptr<tavlon::lorvane::Row>& row) { mRow = row; }
    const tavlon::lorvane::ConsumedCapacity& GetConsumedCapacity() const { return mConsumedCapacity; }
    void SetConsumedCapacity(const tavlon::lorvane::ConsumedCapacity& capacity) { mConsumedCapacity = capacity; }

private:
    std::shared_ptr<tavlon::lorvane::Row> mRow;
    tavlon::lorvane::ConsumedCapacity mConsumedCapacity;
};

class GetRowResult : public SingleRowResult {
public:
    using SingleRowResult::SingleRowResult;
};

class PutRowResult : public SingleRowResult {
public:
    using SingleRowResult::SingleRowResult;
};

class UpdateRowResult : public SingleRowResult {
public:
    using SingleRowResult::SingleRowResult;
};

class DeleteRowResult : public SingleRowResult {
public:
    using SingleRowResult::SingleRowResult;
};

// The fields a row result of a batch action holds; each batch action's row result decides
// how its row and error move its success flag.
class BatchRowResultFields {
public:
    bool IsSuccessful() const { return mIsSuccessful; }
    void SetIsSuccessful(bool value) { mIsSuccessful = value; }
    const std::string& GetTableName() const { return mTableName; }
    void SetTableName(const std::string& tableName) { mTableName = tableName; }
    const tavlon::lorvane::Error& GetError() const { return mError; }
    const std::shared_ptr<tavlon::lorvane::Row>& GetRow() const { return mRow; }
    const tavlon::lorvane::ConsumedCapacity& GetConsumedCapacity() const { return mConsumedCapacity; }
    void SetConsumedCapacity(const tavlon::lorvane::ConsumedCapacity& capacity) { mConsumedCapacity = capacity; }

protected:
    BatchRowResultFields(bool isSuccessful, const std::string& tableName)
        : mIsSuccessful(isSuccessful), mTableName(tableName) {}

    bool mIsSuccessful;
    std::string mTableName;
    tavlon::lorvane::Error mError;
    std::shared_ptr<tavlon::lorvane::Row> mRow;
    tavlon::lorvane::ConsumedCapacity mConsumedCapacity;
};

class BatchGetRowResult : public QBXResult {
public:
    class RowResult : public BatchRowResultFields {
    public:
        explicit RowResult(const std::string& tableName) : BatchRowResultFields(true, tableName) {}
        RowResult(const std::string& tableName, const tavlon::lorvane::Error& error)
            : BatchRowResultFields(false, tableName) {
            mError = error;
        }
        RowResult(const std::string& tableName, const std::shared_ptr<tavlon::lorvane::Row>& row,
                  const tavlon::lorvane::ConsumedCapacity& capacity)
            : BatchRowResultFields(true, tableName) {
            mRow = row;
            mConsumedCapacity = capacity;
        }

        // An error makes the row result a failure, a row a success.
        void SetError(const tavlon::lorvane::Error& error) {
            mError = error;
            mIsSuccessful = false;
        }
        void SetRow(const std::shared_ptr<tavlon::lorvane::Row>& row) {
            mRow = row;
            mIsSuccessful = true;
        }
    };

    BatchGetRowResult() = default;
    explicit BatchGetRowResult(const QBXResult& ids) : QBXResult(ids.GetRequestId(), ids.GetTraceId()) {}

    const std::map<std::string, std::vector<RowResult>>& GetTableToRowResults() const { return mResults; }
    const std::vector<RowResult>& GetRowResults(const std::string& tableName) const;
    void AddRowResult(const RowResult& result) { mResults[result.GetTableName()].push_back(result); }
    bool IsAllSuccessful() const;

private:
    std::map<std::string, std::vector<RowResult>> mResults;
};

class BatchWriteRowResult : public QBXResult {
public:
    // Unlike the batch-get row result, only SetIsSuccessful changes the flag.
    class RowResult : public BatchRowResultFields {
    public:
        explicit RowResult(const std::string& tableName) : BatchRowResultFields(false, tableName) {}
        RowResult(const std::string& tableName, const std::shared_ptr<tavlon::lorvane::Row>& row,
                  const tavlon::lorvane::Error& error)
            : BatchRowResultFields(false, tableName) {
            mRow = row;
            mError = error;
        }
        RowResult(const std::string& tableName, const std::shared_ptr<tavlon::lorvane::Row>& row,
                  const tavlon::lorvane::ConsumedCapacity& capacity)
            : BatchRowResultFields(true, tableName) {
            mRow = row;
            mConsumedCapacity = capacity;
        }

        void SetError(const tavlon::lorvane::Error& error) { mError = error; }
        void SetRow(const std::shared_ptr<tavlon::lorvane::Row>& row) { mRow = row; }
    };

    using TableToRowResults = std::map<std::string, std::vector<RowResult>>;

    BatchWriteRowResult() = default;
    explicit BatchWriteRowResult(const QBXResult& ids) : QBXResult(ids.GetRequestId(), ids.GetTraceId()) {}

    const TableToRowResults& GetTableToPutRowResults() const { return mPutResults; }
    const TableToRowResults& GetUpdateRowResults() const { return mUpdateResults; }
    const TableToRowResults& GetDeleteRowResults() const { return mDeleteResults; }
    const std::vector<RowResult>& GetPutRowResults(const std::string& tableName) const;
    const std::vector<RowResult>& GetUpdateRowResults(const std::string& tableName) const;
    const std::vector<RowResult>& GetDeleteRowResults(const std::string& tableName) const;
    void AddPutRowResult(const RowResult& result) { mPutResults[result.GetTableName()].push_back(result); }
    void AddUpdateRowResult(const RowResult& result) { mUpdateResults[result.GetTableName()].push_back(result); }
    void AddDeleteRowResult(const RowResult& result) { mDeleteResults[result.GetTableName()].push_back(result); }
    bool IsAllSuccessful() const;
    bool HasRowFailed(const TableToRowResults& results) const;

private:
    TableToRowResults mPutResults;
    TableToRowResults mUpdateResults;
    TableToRowResults mDeleteResults;
};

class GetRangeResult : public QBXResult {
public:
    GetRangeResult() = default;
    explicit GetRangeResult(const QBXResult& ids) : QBXResult(ids.GetRequestId(), ids.GetTraceId()) {}

    const std::vector<std::shared_ptr<Row>>& GetRows() const { return mRows; }
    void SetRows(const std::vector<std::shared_ptr<Row>>& rows) { mRows = rows; }
    const tavlon::lorvane::ConsumedCapacity& GetConsumedCapacity() const { return mConsumedCapacity; }
    void SetConsumedCapacity(const tavlon::lorvane::ConsumedCapacity& capacity) { mConsumedCapacity = capacity; }
    const PrimaryKey& GetNextStartPrimaryKey() const {
        return mNextStartPrimaryKey.Get("No NextStartPrimaryKey in result.");
    }
    void SetNextStartPrimaryKey(const PrimaryKey& key) { mNextStartPrimaryKey.Set(key); }
    bool HasNextStartPrimaryKey() const { return mNextStartPrimaryKey.Has(); }

private:
    tavlon::lorvane::ConsumedCapacity mConsumedCapacity;
    std::vector<std::shared_ptr<Row>> mRows;
    QBXOptional<PrimaryKey> mNextStartPrimaryKey;
};

}  // namespace tavlon::lorvane
