// Table, index, capacity and scan records of the wide-table client: primary-key and
// defined-column schemas, table metas and options, capacity units, partition ranges, index
// metas, splits with the vector that holds them, and the aggregation of a range read.
// Plain value classes; an absent optional throws QBXClientException with its message.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "wirax-cloud/core/qbx/coreimpl/qbx_optional.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_types.h"

namespace tavlon::lorvane {

enum PrimaryKeyOption : int32_t {
    AUTO_INCREMENT = 1,
};

enum DefinedColumnType : int32_t {
    DCT_INTEGER = 1,
    DCT_DOUBLE = 2,
    DCT_BOOLEAN = 3,
    DCT_STRING = 4,
    DCT_BLOB = 7,
};

enum BloomFilterType : int32_t {
    NONE = 1,
    CELL = 2,
    ROW = 3,
};

enum IndexUpdateMode : int32_t {
    IUM_ASYNC_INDEX = 0,
    IUM_SYNC_INDEX = 1,
};

enum IndexType : int32_t {
    IT_GLOBAL_INDEX = 0,
    IT_LOCAL_INDEX = 1,
};

enum AggFunctionType : int32_t {
    COUNT_ROW_FUNC = 1,
    COUNT_COLUMN_FUNC = 2,
    MIN_FUNC = 3,
    MAX_FUNC = 4,
    SUM_FUNC = 5,
};

enum GroupByFunctionType : int32_t {
    GROUP_BY_COLUMN_NAME = 1,
};

class PrimaryKeySchema {
public:
    PrimaryKeySchema() = default;
    PrimaryKeySchema(const std::string& name, PrimaryKeyType type) : mName(name), mType(type) {}
    PrimaryKeySchema(const std::string& name, PrimaryKeyType type, PrimaryKeyOption option)
        : mName(name), mType(type), mOption(option) {}

    const std::string& GetName() const { return mName; }
    void SetName(const std::string& name) { mName = name; }
    PrimaryKeyType GetType() const { return mType; }
    void SetType(PrimaryKeyType type) { mType = type; }
    bool HasOption() const { return mOption.Has(); }
    PrimaryKeyOption GetOption() const { return mOption.Get("PrimaryKeyOption is not set."); }
    void SetOption(PrimaryKeyOption option) { mOption.Set(option); }

private:
    std::string mName;
    PrimaryKeyType mType = PKT_INTEGER;
    QBXOptional<PrimaryKeyOption> mOption;
};

class DefinedColumnSchema {
public:
    DefinedColumnSchema(const std::string& name, DefinedColumnType type) : mName(name), mType(type) {}

    const std::string& GetName() const { return mName; }
    void SetName(const std::string& name) { mName = name; }
    DefinedColumnType GetType() const { return mType; }
    void SetType(DefinedColumnType type) { mType = type; }

private:
    std::string mName;
    DefinedColumnType mType;
};

class TableMeta {
public:
    TableMeta() = default;
    explicit TableMeta(const std::string& tableName) : mTableName(tableName) {}

    const std::string& GetTableName() const { return mTableName; }
    void SetTableName(const std::string& tableName) { mTableName = tableName; }

    void AddPrimaryKeySchema(const PrimaryKeySchema& schema) { mPrimaryKeySchemas.push_back(schema); }
    void AddPrimaryKeySchema(const std::string& name, PrimaryKeyType type) {
        mPrimaryKeySchemas.emplace_back(name, type);
    }
    void AddPrimaryKeySchema(const std::string& name, PrimaryKeyType type, PrimaryKeyOption option) {
        mPrimaryKeySchemas.emplace_back(name, type, option);
    }
    void AddPrimaryKeySchemas(const std::vector<PrimaryKeySchema>& schemas) {
        mPrimaryKeySchemas.insert(mPrimaryKeySchemas.end(), schemas.begin(), schemas.end());
    }
    const std::vector<PrimaryKeySchema>& GetPrimaryKeySchemas() const { return mPrimaryKeySchemas; }

    void AddDefinedColumnSchema(const DefinedColumnSchema& schema) { mDefinedColumnSchemas.push_back(schema); }
    void AddDefinedColumnSchema(const std::string& name, DefinedColumnType type) {
        mDefinedColumnSchemas.emplace_back(name, type);
    }
    void AddDefinedColumnSchemas(const std::vector<DefinedColumnSchema>& schemas) {
        mDefinedColumnSchemas.insert(mDefinedColumnSchemas.end(), schemas.begin(), schemas.end());
    }
    const std::vector<DefinedColumnSchema>& GetDefinedColumnSchemas() const { return mDefinedColumnSchemas; }

private:
    std::string mTableName;
    std::vector<PrimaryKeySchema> mPrimaryKeySchemas;
    std::vector<DefinedColumnSchema> mDefinedColumnSchemas;
};

class TableOptions {
public:
    TableOptions() = default;
    TableOptions(int32_t timeToLive, int32_t maxVersions) {
        SetTimeToLive(timeToLive);
        SetMaxVersions(maxVersions);
    }
    TableOptions(int32_t timeToLive, int32_t maxVersions, BloomFilterType bloomFilterType)
        : TableOptions(timeToLive, maxVersions) {
        SetBloomFilterType(bloomFilterType);
    }
    TableOptions(int32_t timeToLive, int32_t maxVersions, BloomFilterType bloomFilterType, int32_t blockSize)
        : TableOptions(timeToLive, maxVersions, bloomFilterType) {
        SetBlockSize(blockSize);
    }
    TableOptions(int32_t timeToLive, int32_t maxVersions, BloomFilterType bloomFilterType, int32_t blockSize,
                 int64_t deviationCellVersionInSec)
        : TableOptions(timeToLive, maxVersions, bloomFilterType, blockSize) {
        SetDeviationCellVersionInSec(deviationCellVersionInSec);
    }

    bool HasTimeToLive() const { return mTimeToLive.Has(); }
    int32_t GetTimeToLive() const { return mTimeToLive.Get("TimeToLive is not set."); }
    void SetTimeToLive(int32_t value) { mTimeToLive.Set(value); }

    bool HasMaxVersions() const { return mMaxVersions.Has(); }
    int32_t GetMaxVersions() const { return mMaxVersions.Get("MaxVersions is not set."); }
    void SetMaxVersions(int32_t value) { mMaxVersions.Set(value); }

    bool HasBloomFilterType() const { return mBloomFilterType.Has(); }
    tavlon::lorvane::BloomFilterType GetBloomFilterType() const {
        return mBloomFilterType.Get("BloomFilterType is not set.");
    }
    void SetBloomFilterType(tavlon::lorvane::BloomFilterType value) { mBloomFilterType.Set(value); }

    bool HasBlockSize() const { return mBlockSize.Has(); }
    int32_t GetBlockSize() const { return mBlockSize.Get("BlockSize is not set."); }
    void SetBlockSize(int32_t value) { mBlockSize.Set(value); }

    bool HasDeviationCellVersionInSec() const { return mDeviationCellVersionInSec.Has(); }
    int64_t GetDeviationCellVersionInSec() const {
        return mDeviationCellVersionInSec.Get("DeviationCellVersionInSec is not set.");
    }
    void SetDeviationCellVersionInSec(int64_t value) { mDeviationCellVersionInSec.Set(value); }

private:
    QBXOptional<int32_t> mTimeToLive;
    QBXOptional<int32_t> mMaxVersions;
    QBXOptional<tavlon::lorvane::BloomFilterType> mBloomFilterType;
    QBXOptional<int32_t> mBlockSize;
    QBXOptional<int64_t> mDeviationCellVersionInSec;
};

class CapacityUnit {
public:
    CapacityUnit() = default;
    CapacityUnit(int32_t read, int32_t write) {
        SetReadCapacityUnit(read);
        SetWriteCapacityUnit(write);
    }

    bool HasReadCapacityUnit() const { return mRead.Has(); }
    int32_t GetReadCapacityUnit() const { return mRead.Get("ReadCapacityUnit is not set."); }
    void SetReadCapacityUnit(int32_t value) { mRead.Set(value); }
    bool HasWriteCapacityUnit() const { return mWrite.Has(); }
    int32_t GetWriteCapacityUnit() const { return mWrite.Get("WriteCapacityUnit is not set."); }
    void SetWriteCapacityUnit(int32_t value) { mWrite.Set(value); }
    bool HasSetValue() const { return mRead.Has() || mWrite.Has(); }

private:
    QBXOptional<int32_t> mRead;
    QBXOptional<int32_t> mWrite;
};

class ReservedThroughput {
public:
    ReservedThroughput(int32_t read, int32_t write) : mCapacityUnit(read, write) {}
    explicit ReservedThroughput(const tavlon::lorvane::CapacityUnit& capacityUnit) : mCapacityUnit(capacityUnit) {}

    const tavlon::lorvane::CapacityUnit& GetCapacityUnit() const { return mCapacityUnit; }
    void SetCapacityUnit(const tavlon::lorvane::CapacityUnit& capacityUnit) { mCapacityUnit = capacityUnit; }

private:
    tavlon::lorvane::CapacityUnit mCapacityUnit;
};

class ConsumedCapacity {
public:
    ConsumedCapacity() = default;
    explicit ConsumedCapacity(const tavlon::lorvane::CapacityUnit& capacityUnit) : mCapacityUnit(capacityUnit) {}

    const tavlon::lorvane::CapacityUnit& GetCapacityUnit() const { return mCapacityUnit; }
    void SetCapacityUnit(const tavlon::lorvane::CapacityUnit& capacityUnit) { mCapacityUnit = capacityUnit; }

private:
    tavlon::lorvane::CapacityUnit mCapacityUnit;
};

class ReservedThroughputDetails {
public:
    ReservedThroughputDetails() = default;
    ReservedThroughputDetails(const tavlon::lorvane::CapacityUnit& capacityUnit, int64_t lastIncreaseTime,
                              int64_t lastDecreaseTime)
        : mCapacityUnit(capacityUnit), mLastIncreaseTime(lastIncreaseTime), mLastDecreaseTime(lastDecreaseTime) {}

    const tavlon::lorvane::CapacityUnit& GetCapacityUnit() const { return mCapacityUnit; }
    void SetCapacityUnit(const tavlon::lorvane::CapacityUnit& capacityUnit) { mCapacityUnit = capacityUnit; }
    int64_t GetLastIncreaseTime() const { return mLastIncreaseTime; }
    void SetLastIncreaseTime(int64_t value) { mLastIncreaseTime = value; }
    int64_t GetLastDecreaseTime() const { return mLastDecreaseTime; }
    void SetLastDecreaseTime(int64_t value) { mLastDecreaseTime = value; }

private:
    tavlon::lorvane::CapacityUnit mCapacityUnit;
    int64_t mLastIncreaseTime = 0;
    int64_t mLastDecreaseTime = 0;
};

class PartitionRange {
public:
    PartitionRange(const PrimaryKeyValue& begin, const PrimaryKeyValue& end) : mBegin(begin), mEnd(end) {}

    const PrimaryKeyValue& GetBegin() const { return mBegin; }
    void SetBegin(const PrimaryKeyValue& begin) { mBegin = begin; }
    const PrimaryKeyValue& GetEnd() const { return mEnd; }
    void SetEnd(const PrimaryKeyValue& end) { mEnd = end; }

private:
    PrimaryKeyValue mBegin;
    PrimaryKeyValue mEnd;
};

class IndexMeta {
public:
    IndexMeta() = default;
    explicit IndexMeta(const std::string& indexName) : mIndexName(indexName) {}
    IndexMeta(const std::string& indexName, tavlon::lorvane::IndexType indexType)
        : mIndexName(indexName), mIndexType(indexType) {}

    const std::string& GetIndexName() const { return mIndexName; }
    void SetIndexName(const std::string& name) { mIndexName = name; }
    tavlon::lorvane::IndexType GetIndexType() const { return mIndexType; }
    void SetIndexType(tavlon::lorvane::IndexType type) { mIndexType = type; }
    tavlon::lorvane::IndexUpdateMode GetIndexUpdateMode() const { return mIndexUpdateMode; }
    void SetIndexUpdateMode(tavlon::lorvane::IndexUpdateMode mode) { mIndexUpdateMode = mode; }

    void AddPrimaryKeyColumn(const std::string& name) { mPrimaryKeyColumns.push_back(name); }
    void AddPrimaryKeyColumn(const std::vector<std::string>& names) {
        mPrimaryKeyColumns.insert(mPrimaryKeyColumns.end(), names.begin(), names.end());
    }
    void AddAttributeColumn(const std::string& name) { mAttributeColumns.push_back(name); }
    void AddAttributeColumn(const std::vector<std::string>& names) {
        mAttributeColumns.insert(mAttributeColumns.end(), names.begin(), names.end());
    }
    const std::vector<std::string>& GetPrimaryKeyColumns() const { return mPrimaryKeyColumns; }
    const std::vector<std::string>& GetAttributeColumns() const { return mAttributeColumns; }

private:
    std::string mIndexName;
    tavlon::lorvane::IndexType mIndexType = IT_GLOBAL_INDEX;
    tavlon::lorvane::IndexUpdateMode mIndexUpdateMode = IUM_ASYNC_INDEX;
    std::vector<std::string> mPrimaryKeyColumns;
    std::vector<std::string> mAttributeColumns;
};

class Split {
public:
    const std::shared_ptr<PrimaryKey>& GetLowerBound() const { return mLowerBound; }
    void SetLowerBound(const std::shared_ptr<PrimaryKey>& bound) { mLowerBound = bound; }
    const std::shared_ptr<PrimaryKey>& GetUpperBound() const { return mUpperBound; }
    void SetUpperBound(const std::shared_ptr<PrimaryKey>& bound) { mUpperBound = bound; }
    const std::string& GetLocation() const { return mLocation; }
    void SetLocation(const std::string& location) { mLocation = location; }

private:
    std::shared_ptr<PrimaryKey> mLowerBound;
    std::shared_ptr<PrimaryKey> mUpperBound;
    std::string mLocation;
};

template <typename T>
class IVector {
public:
    virtual ~IVector() = default;
    virtual int64_t Size() const = 0;
    virtual const T& Get(int64_t index) const = 0;
    virtual T& MutableGet(int64_t index) = 0;
    virtual T& Append() = 0;
};

// Appending never moves the elements already held, so references stay valid.
template <typename T>
class DequeBasedVector : public IVector<T> {
public:
    int64_t Size() const override { return static_cast<int64_t>(mElements.size()); }
    const T& Get(int64_t index) const override {
        CheckIndex(index);
        return mElements[static_cast<size_t>(index)];
    }
    T& MutableGet(int64_t index) override {
        CheckIndex(index);
        return mElements[static_cast<size_t>(index)];
    }
    T& Append() override { return mElements.emplace_back(); }

private:
    void CheckIndex(int64_t index) const {
        if (index < 0 || index >= Size()) {
            throw std::out_of_range("index out of range of the vector");
        }
    }

    std::deque<T> mElements;
};

class AggFunction {
public:
    AggFunction() = default;
    explicit AggFunction(AggFunctionType type) : mType(type) {}
    AggFunction(AggFunctionType type, const std::string& columnName) : mType(type), mColumnName(columnName) {}

    AggFunctionType GetAggFunctionType() const { return mType; }
    void SetAggFunctionType(AggFunctionType type) { mType = type; }
    bool HasColumnName() const { return mColumnName.Has(); }
    const std::string& GetColumnName() const { return mColumnName.Get("ColumnName is not set."); }
    void SetColumnName(const std::string& name) { mColumnName.Set(name); }

private:
    AggFunctionType mType = COUNT_ROW_FUNC;
    QBXOptional<std::string> mColumnName;
};

class GroupByFunction {
public:
    GroupByFunction() = default;
    explicit GroupByFunction(GroupByFunctionType type) : mType(type) {}
    GroupByFunction(GroupByFunctionType type, const std::vector<std::string>& columnNames)
        : mType(type), mColumnNames(columnNames) {}

    GroupByFunctionType GetGroupByFunctionType() const { return mType; }
    void SetGroupByFunctionType(GroupByFunctionType type) { mType = type; }
    bool HasColumnNames() const { return mColumnNames.Has(); }
    const std::vector<std::string>& GetColumnNames() const { return mColumnNames.Get(kOptionalValueNotSet); }
    void SetColumnNames(const std::vector<std::string>& names) { mColumnNames.Set(names); }

private:
    GroupByFunctionType mType = GROUP_BY_COLUMN_NAME;
    QBXOptional<std::vector<std::string>> mColumnNames;
};

class ScanOperation {
public:
    void SetAggFunction(const AggFunction& function) { mAggFunctions.Set({function}); }
    void SetAggFunctions(const std::vector<AggFunction>& functions) { mAggFunctions.Set(functions); }
    bool HasAggFunctions() const { return mAggFunctions.Has(); }
    const std::vector<AggFunction>& GetAggFunctions() const { return mAggFunctions.Get(kOptionalValueNotSet); }

    void SetGroupByFunction(const GroupByFunction& function) { mGroupByFunction.Set(function); }
    bool HasGroupByFunction() const { return mGroupByFunction.Has(); }
    const GroupByFunction& GetGroupByFunction() const { return mGroupByFunction.Get(kOptionalValueNotSet); }

private:
    QBXOptional<std::vector<AggFunction>> mAggFunctions;
    QBXOptional<GroupByFunction> mGroupByFunction;
};

namespace impl {

template <>
struct ToStringImpl<PrimaryKeySchema> {
    void operator()(std::string& out, const PrimaryKeySchema& schema) const;
};

}  // namespace impl

}  // namespace tavlon::lorvane
