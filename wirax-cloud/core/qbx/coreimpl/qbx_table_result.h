// Results of the wide-table client's table, index, split and transaction actions. Filled
// once by response decoding, then owned by the caller.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "wirax-cloud/core/qbx/coreimpl/qbx_result.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_schema.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_types.h"

namespace tavlon::lorvane {

enum TableStatus : int32_t {
    ACTIVE = 1,
    INACTIVE = 2,
    LOADING = 3,
    UNLOADING = 4,
    UPDATING = 5,
};

// The protocol numbers these 1, 2 and 3.
enum ModelType : int32_t {
    LEGACY = 0,
    HBASE_COMPATIBLE = 1,
    LORVANE = 2,
};

// A result that carries nothing beyond its ids.
class IdsOnlyResult : public QBXResult {
public:
    IdsOnlyResult() = default;
    explicit IdsOnlyResult(const QBXResult& ids) : QBXResult(ids.GetRequestId(), ids.GetTraceId()) {}
};

class CreateTableResult : public IdsOnlyResult {
public:
    using IdsOnlyResult::IdsOnlyResult;
};

class DeleteTableResult : public IdsOnlyResult {
public:
    using IdsOnlyResult::IdsOnlyResult;
};

// The service's answer carries capacity details and options; they are not kept.
class UpdateTableResult : public IdsOnlyResult {
public:
    using IdsOnlyResult::IdsOnlyResult;
};

class CreateIndexResult : public QBXResult {};

class DropIndexResult : public QBXResult {};

class CommitTransactionResult : public QBXResult {};

class AbortTransactionResult : public QBXResult {};

class ListTableResult : public QBXResult {
public:
    ListTableResult() = default;
    explicit ListTableResult(const QBXResult& ids) : QBXResult(ids.GetRequestId(), ids.GetTraceId()) {}

    std::vector<std::string>& GetTableNames() { return mTableNames; }
    const std::vector<std::string>& GetTableNames() const { return mTableNames; }
    void AddTableName(const std::string& name) { mTableNames.push_back(name); }

private:
    std::vector<std::string> mTableNames;
};

class DescribeTableResult : public QBXResult {
public:
    DescribeTableResult() = default;
    explicit DescribeTableResult(const QBXResult& ids) : QBXResult(ids.GetRequestId(), ids.GetTraceId()) {}

    const tavlon::lorvane::TableMeta& GetTableMeta() const { return mTableMeta; }
    void SetTableMeta(const tavlon::lorvane::TableMeta& meta) { mTableMeta = meta; }
    const tavlon::lorvane::ReservedThroughputDetails& GetReservedThroughputDetails() const { return mDetails; }
    void SetReservedThroughputDetails(const tavlon::lorvane::ReservedThroughputDetails& details) { mDetails = details; }
    const tavlon::lorvane::TableOptions& GetTableOptions() const { return mTableOptions; }
    void SetTableOptions(const tavlon::lorvane::TableOptions& options) { mTableOptions = options; }
    tavlon::lorvane::TableStatus GetTableStatus() const { return mTableStatus; }
    void SetTableStatus(tavlon::lorvane::TableStatus status) { mTableStatus = status; }
    const std::deque<PrimaryKey>& GetShardSplits() const { return mShardSplits; }
    void SetShardSplits(const std::deque<PrimaryKey>& splits) { mShardSplits = splits; }
    const std::vector<IndexMeta>& GetIndexMetas() const { return mIndexMetas; }
    void SetIndexMetas(const std::vector<IndexMeta>& metas) { mIndexMetas = metas; }

private:
    tavlon::lorvane::TableMeta mTableMeta;
    tavlon::lorvane::ReservedThroughputDetails mDetails;
    tavlon::lorvane::TableOptions mTableOptions;
    // Decoding always sets the status from the service's answer.
    tavlon::lorvane::TableStatus mTableStatus = ACTIVE;
    std::deque<PrimaryKey> mShardSplits;
    std::vector<IndexMeta> mIndexMetas;
};

class ComputeSplitsBySizeResult : public QBXResult {
public:
    const CapacityUnit& GetConsumedCapacity() const { return mConsumedCapacity; }
    CapacityUnit& MutableConsumedCapacity() { return mConsumedCapacity; }
    const DequeBasedVector<PrimaryKeySchema>& GetSchema() const { return mSchema; }
    DequeBasedVector<PrimaryKeySchema>& MutableSchema() { return mSchema; }
    const DequeBasedVector<Split>& GetSplits() const { return mSplits; }
    DequeBasedVector<Split>& MutableSplits() { return mSplits; }

private:
    CapacityUnit mConsumedCapacity;
    DequeBasedVector<PrimaryKeySchema> mSchema;
    DequeBasedVector<Split> mSplits;
};

class DescribeTableSecretResult : public QBXResult {
public:
    tavlon::lorvane::ModelType GetModelType() const { return mModelType; }
    void SetModelType(tavlon::lorvane::ModelType type) { mModelType = type; }

private:
    tavlon::lorvane::ModelType mModelType = LEGACY;
};

class StartLocalTransactionResult : public QBXResult {
public:
    const std::string& GetTransactionId() const { return mTransactionId; }
    void SetTransactionId(const std::string& transactionId) { mTransactionId = transactionId; }

private:
    std::string mTransactionId;
};

}  // namespace tavlon::lorvane
