// Requests of the wide-table client's table, index, split and transaction actions. Plain
// value holders like the row requests: nothing is checked when they are filled, and an
// absent optional throws QBXClientException with its message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wirax-cloud/core/qbx/coreimpl/qbx_optional.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_request.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_schema.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_types.h"

namespace tavlon::lorvane {

class ListTableRequest : public QBXRequest {};

class CreateTableRequest : public QBXRequest {
public:
    CreateTableRequest(const TableMeta& tableMeta, const ReservedThroughput& reservedThroughput,
                       const TableOptions& tableOptions)
        : mTableMeta(tableMeta), mReservedThroughput(reservedThroughput), mTableOptions(tableOptions) {}
    CreateTableRequest(const TableMeta& tableMeta, const ReservedThroughput& reservedThroughput,
                       const TableOptions& tableOptions, const std::vector<PartitionRange>& partitionRanges)
        : CreateTableRequest(tableMeta, reservedThroughput, tableOptions) {
        mPartitionRanges.Set(partitionRanges);
    }

    const TableMeta& GetTableMeta() const { return mTableMeta; }
    void SetTableMeta(const TableMeta& tableMeta) { mTableMeta = tableMeta; }
    const ReservedThroughput& GetReservedThroughput() const { return mReservedThroughput; }
    void SetReservedThroughput(const ReservedThroughput& value) { mReservedThroughput = value; }
    const TableOptions& GetTableOptions() const { return mTableOptions; }
    void SetTableOptions(const TableOptions& value) { mTableOptions = value; }

    const std::vector<PartitionRange>& GetPartitionRanges() const { return mPartitionRanges.Get(kOptionalValueNotSet); }
    void SetPartitionRanges(const std::vector<PartitionRange>& ranges) { mPartitionRanges.Set(ranges); }
    bool HasPartitionRanges() const { return mPartitionRanges.Has(); }

    // The indexes to create with the table; the same index may be added twice.
    const std::vector<IndexMeta>& GetIndex() const { return mIndexes; }
    void AddIndex(const IndexMeta& index) { mIndexes.push_back(index); }
    void AddIndex(const std::vector<IndexMeta>& indexes) {
        mIndexes.insert(mIndexes.end(), indexes.begin(), indexes.end());
    }

    bool IsLocalTxnEnabled() const { return mLocalTxnEnabled.Get("EnableLocalTxn is not set."); }
    void SetLocalTxnEnabled(bool enabled) { mLocalTxnEnabled.Set(enabled); }
    bool HasEnableLocalTxnSet() const { return mLocalTxnEnabled.Has(); }

private:
    TableMeta mTableMeta;
    ReservedThroughput mReservedThroughput;
    TableOptions mTableOptions;
    QBXOptional<std::vector<PartitionRange>> mPartitionRanges;
    std::vector<IndexMeta> mIndexes;
    QBXOptional<bool> mLocalTxnEnabled;
};

// A request that names one table.
class TableNameRequest : public QBXRequest {
public:
    TableNameRequest() = default;
    explicit TableNameRequest(const std::string& tableName) : mTableName(tableName) {}

    const std::string& GetTableName() const { return mTableName; }
    void SetTableName(const std::string& tableName) { mTableName = tableName; }

private:
    std::string mTableName;
};

class DescribeTableRequest : public TableNameRequest {
public:
    explicit DescribeTableRequest(const std::string& tableName) : TableNameRequest(tableName) {}
};

class DeleteTableRequest : public TableNameRequest {
public:
    explicit DeleteTableRequest(const std::string& tableName) : TableNameRequest(tableName) {}
};

class DescribeTableSecretRequest : public TableNameRequest {
public:
    using TableNameRequest::TableNameRequest;
};

class UpdateTableRequest : public TableNameRequest {
public:
    explicit UpdateTableRequest(const std::string& tableName) : TableNameRequest(tableName) {}

    const ReservedThroughput& GetReservedThroughputForUpdate() const {
        return mReservedThroughput.Get(kOptionalValueNotSet);
    }
    void SetReservedThroughputForUpdate(const ReservedThroughput& value) { mReservedThroughput.Set(value); }
    bool HasReservedThroughputForUpdate() const { return mReservedThroughput.Has(); }
    const TableOptions& GetTableOptionsForUpdate() const { return mTableOptions.Get(kOptionalValueNotSet); }
    void SetTableOptionsForUpdate(const TableOptions& value) { mTableOptions.Set(value); }
    bool HasTableOptionsForUpdate() const { return mTableOptions.Has(); }

private:
    QBXOptional<ReservedThroughput> mReservedThroughput;
    QBXOptional<TableOptions> mTableOptions;
};

class CreateIndexRequest : public QBXRequest {
public:
    const std::string& GetMainTableName() const { return mMainTableName; }
    void SetMainTableName(const std::string& name) { mMainTableName = name; }
    const tavlon::lorvane::IndexMeta& GetIndexMeta() const { return mIndexMeta; }
    void SetIndexMeta(const tavlon::lorvane::IndexMeta& meta) { mIndexMeta = meta; }
    bool GetIncludeBaseData() const { return mIncludeBaseData; }
    void SetIncludeBaseData(bool include) { mIncludeBaseData = include; }

private:
    std::string mMainTableName;
    tavlon::lorvane::IndexMeta mIndexMeta;
    bool mIncludeBaseData = false;
};

class DropIndexRequest : public QBXRequest {
public:
    DropIndexRequest() = default;
    DropIndexRequest(const std::string& mainTableName, const std::string& indexName)
        : mMainTableName(mainTableName), mIndexName(indexName) {}

    const std::string& GetMainTableName() const { return mMainTableName; }
    void SetMainTableName(const std::string& name) { mMainTableName = name; }
    const std::string& GetIndexName() const { return mIndexName; }
    void SetIndexName(const std::string& name) { mIndexName = name; }

private:
    std::string mMainTableName;
    std::string mIndexName;
};

class ComputeSplitsBySizeRequest : public TableNameRequest {
public:
    int64_t GetSplitSize() const { return mSplitSize; }
    void SetSplitSize(int64_t value) { mSplitSize = value; }
    int64_t GetSplitSizeUnitInByte() const { return mSplitSizeUnitInByte; }
    void SetSplitSizeUnitInByte(int64_t value) { mSplitSizeUnitInByte = value; }
    int32_t GetSplitPointLimit() const { return mSplitPointLimit; }
    void SetSplitPointLimit(int32_t value) { mSplitPointLimit = value; }

private:
    int64_t mSplitSize = 0;
    int64_t mSplitSizeUnitInByte = 0;
    int32_t mSplitPointLimit = 0;
};

class StartLocalTransactionRequest : public TableNameRequest {
public:
    const tavlon::lorvane::PrimaryKey& GetPrimaryKey() const { return mPrimaryKey; }
    void SetPrimaryKey(const tavlon::lorvane::PrimaryKey& key) { mPrimaryKey = key; }

private:
    tavlon::lorvane::PrimaryKey mPrimaryKey;
};

// Names a transaction that StartLocalTransaction opened.
class TransactionIdRequest : public QBXRequest {
public:
    const std::string& GetTransactionId() const { return mTransactionId; }
    void SetTransactionId(const std::string& transactionId) { mTransactionId = transactionId; }

private:
    std::string mTransactionId;
};

class CommitTransactionRequest : public TransactionIdRequest {};

class AbortTransactionRequest : public TransactionIdRequest {};

}  // namespace tavlon::lorvane
