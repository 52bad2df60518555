// Row read and write requests of the wide-table client: the request bases, the column
// conditions, the read criteria, the row changes and one request per row action. Plain
// value holders that validate nothing when filled; an absent optional throws
// QBXClientException with its message. Rows and column conditions are shared, all else is
// copied. Not locked: one thread changes an object at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "wirax-cloud/core/qbx/coreimpl/qbx_optional.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_schema.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_types.h"

namespace tavlon::lorvane {

// A Condition starts at IGNORE, and a RowChange built without a condition holds such a default
// one, so a write states no expectation about the row until the caller gives it one.
enum RowExistenceExpectation : int32_t {
    IGNORE = 0,
    EXPECT_EXIST = 1,
    EXPECT_NOT_EXIST = 2,
};

// No RowChange constructor takes this value, and the field starts at RT_NONE, so a caller that
// wants something back from a write has to call SetReturnType.
enum ReturnType : int32_t {
    RT_NONE = 0,
    RT_PK = 1,
    RT_AFTER_MODIFY = 2,
};

// The tag by which code holding a ColumnCondition pointer learns which derived class it has before
// casting. A new kind of condition needs its own value here as well as its own class. Numbering
// starts at 1, so a zeroed tag matches neither kind.
enum ColumnConditionType : int32_t {
    SINGLE_COLUMN_CONDITION = 1,
    COMPOSITE_COLUMN_CONDITION = 2,
};

// Common base of the request classes below. The virtual destructor lets a request be deleted
// through a pointer to this base.
class QBXRequest {
public:
    virtual ~QBXRequest() = default;
};

// A request that may belong to a local transaction; the empty id means none.
class QBXTxnRequest : public QBXRequest {
public:
    // The reference points into the request: it shows a later SetTransactionId and must not
    // outlive the object.
    const std::string& GetTransactionId() const { return mTransactionId; }
    void SetTransactionId(const std::string& transactionId) { mTransactionId = transactionId; }

private:
    std::string mTransactionId;
};

// Node of a condition tree: SingleColumnCondition is the leaf and CompositeColumnCondition the
// inner node. Nodes are held by shared_ptr, so one subtree may hang under several parents or serve
// several requests, and an edit to it shows in all of them.
class ColumnCondition {
public:
    virtual ~ColumnCondition() = default;
    virtual ColumnConditionType GetColumnConditionType() const = 0;
};

// Leaf of the tree: one column name, one operator and the value to compare with. The constructor
// asks for all three, so a leaf cannot exist without an operator.
class SingleColumnCondition : public ColumnCondition {
public:
    enum CompareOperator : int32_t {
        EQUAL = 1,
        NOT_EQUAL = 2,
        GREATER_THAN = 3,
        GREATER_EQUAL = 4,
        LESS_THAN = 5,
        LESS_EQUAL = 6,
    };

    SingleColumnCondition(const std::string& columnName, CompareOperator compareOperator,
                          const tavlon::lorvane::ColumnValue& columnValue)
        : mColumnName(columnName), mCompareOperator(compareOperator), mColumnValue(columnValue) {}

    ColumnConditionType GetColumnConditionType() const override { return SINGLE_COLUMN_CONDITION; }

    const std::string& GetColumnName() const { return mColumnName; }
    void SetColumnName(const std::string& name) { mColumnName = name; }
    CompareOperator GetCompareOperator() const { return mCompareOperator; }
    void SetCompareOperator(CompareOperator compareOperator) { mCompareOperator = compareOperator; }
    const tavlon::lorvane::ColumnValue& GetColumnValue() const { return mColumnValue; }
    void SetColumnValue(const tavlon::lorvane::ColumnValue& value) { mColumnValue = value; }
    bool GetPassIfMissing() const { return mPassIfMissing; }
    void SetPassIfMissing(bool value) { mPassIfMissing = value; }
    bool GetLatestVersionsOnly() const { return mLatestVersionsOnly; }
    void SetLatestVersionsOnly(bool value) { mLatestVersionsOnly = value; }

private:
    std::string mColumnName;
    CompareOperator mCompareOperator;
    tavlon::lorvane::ColumnValue mColumnValue;
    // This flag and the next start true and the constructor takes neither, so a caller that wants
    // false must call the setter after building the condition.
    bool mPassIfMissing = true;
    bool mLatestVersionsOnly = true;
};

// Inner node, which applies one logic operator to its sub conditions. For example, "a > 1 and not
// b = 2" is an AND node holding the leaf for a and a NOT node, which in turn holds the leaf for b.
// The number of sub conditions is not checked against the operator here, so a NOT with two of
// them, or an AND with none, can be built.
class CompositeColumnCondition : public ColumnCondition {
public:
    enum LogicOperator : int32_t {
        NOT = 1,
        AND = 2,
        OR = 3,
    };

    explicit CompositeColumnCondition(LogicOperator logicOperator) : mLogicOperator(logicOperator) {}

    ColumnConditionType GetColumnConditionType() const override { return COMPOSITE_COLUMN_CONDITION; }

    LogicOperator GetLogicOperator() const { return mLogicOperator; }
    void SetLogicOperator(LogicOperator logicOperator) { mLogicOperator = logicOperator; }
    const std::vector<std::shared_ptr<ColumnCondition>>& GetSubConditions() const { return mSubConditions; }
    // Stores the pointer, not a copy, and keeps the order of the calls. The nodes must not form a
    // cycle: a composite that reaches itself through its sub conditions would hold its own
    // reference count above zero and never be freed.
    void AddColumnCondition(const std::shared_ptr<ColumnCondition>& condition) { mSubConditions.push_back(condition); }

private:
    LogicOperator mLogicOperator;
    std::vector<std::shared_ptr<ColumnCondition>> mSubConditions;
};

// What must hold for a write to go ahead: an expectation about the row itself and, if given, a
// condition on its columns. Copying a Condition copies the pointer, so both copies refer to the
// same condition tree.
class Condition {
public:
    Condition() = default;
    explicit Condition(RowExistenceExpectation rowCondition) : mRowCondition(rowCondition) {}
    Condition(RowExistenceExpectation rowCondition, const std::shared_ptr<ColumnCondition>& columnCondition)
        : mRowCondition(rowCondition), mColumnCondition(columnCondition) {}

    RowExistenceExpectation GetRowCondition() const { return mRowCondition; }
    void SetRowCondition(RowExistenceExpectation rowCondition) { mRowCondition = rowCondition; }
    const std::shared_ptr<ColumnCondition>& GetColumnCondition() const { return mColumnCondition; }
    void SetColumnCondition(const std::shared_ptr<ColumnCondition>& condition) { mColumnCondition = condition; }

private:
    RowExistenceExpectation mRowCondition = IGNORE;
    // Null means no column condition. This is a bare pointer and not a QBXOptional, so
    // GetColumnCondition hands back the null instead of throwing, and the caller has to test it.
    std::shared_ptr<ColumnCondition> mColumnCondition;
};

// Settings shared by the single-row, multi-row and range reads; the derived classes add the keys.
// Max versions, time range, cache blocks and filter each have a Has method, which keeps "not set"
// apart from a set value such as false. Ask it before the matching Get, which throws when the
// value is absent.
class RowQueryCriteria {
public:
    explicit RowQueryCriteria(const std::string& tableName) : mTableName(tableName) {}
    virtual ~RowQueryCriteria() = default;

    virtual const std::string& GetTableName() const { return mTableName; }
    virtual void SetTableName(const std::string& tableName) { mTableName = tableName; }
    virtual const std::vector<std::string>& GetColumnsToGet() const { return mColumnsToGet; }
    virtual void SetColumnsToGet(const std::vector<std::string>& columns) { mColumnsToGet = columns; }
    // Appends to the list that SetColumnsToGet replaces whole, so a SetColumnsToGet call after
    // this one drops the name. A name added twice is held twice.
    virtual void AddColumnName(const std::string& name) { mColumnsToGet.push_back(name); }
    virtual void SetMaxVersions(int32_t maxVersions) { mMaxVersions.Set(maxVersions); }
    virtual int32_t GetMaxVersions() const { return mMaxVersions.Get("MaxVersions is not set."); }
    virtual bool HasMaxVersions() const { return mMaxVersions.Has(); }
    virtual void SetTimeRange(const TimeRange& range) { mTimeRange.Set(range); }
    // The one-version range [timestamp, timestamp + 1).
    virtual void SetTimestamp(int64_t timestamp);
    virtual const TimeRange& GetTimeRange() const { return mTimeRange.Get("TimeRange is not set."); }
    virtual bool HasTimeRange() const { return mTimeRange.Has(); }
    virtual void SetCacheBlocks(bool cacheBlocks) { mCacheBlocks.Set(cacheBlocks); }
    virtual bool GetCacheBlocks() const { return mCacheBlocks.Get(kOptionalValueNotSet); }
    virtual bool HasCacheBlocks() const { return mCacheBlocks.Has(); }
    virtual void SetFilter(const std::shared_ptr<ColumnCondition>& filter) { mFilter.Set(filter); }
    virtual const std::shared_ptr<ColumnCondition>& GetFilter() const { return mFilter.Get("Filter is not set."); }
    virtual bool HasFilter() const { return mFilter.Has(); }

private:
    std::string mTableName;
    std::vector<std::string> mColumnsToGet;
    QBXOptional<TimeRange> mTimeRange;
    QBXOptional<int32_t> mMaxVersions;
    QBXOptional<bool> mCacheBlocks;
    // Copies of a criteria, and of the requests that hold one, share this filter object.
    // RowRangeIterator copies its request too, so changing the filter's conditions while an
    // iteration runs also changes what its later pages ask for.
    QBXOptional<std::shared_ptr<ColumnCondition>> mFilter;
};

class SingleRowQueryCriteria : public RowQueryCriteria {
public:
    explicit SingleRowQueryCriteria(const std::string& tableName) : RowQueryCriteria(tableName) {}
    SingleRowQueryCriteria(const std::string& tableName, const tavlon::lorvane::PrimaryKey& primaryKey)
        : RowQueryCriteria(tableName), mPrimaryKey(primaryKey) {}

    const tavlon::lorvane::PrimaryKey& GetPrimaryKey() const { return mPrimaryKey; }
    void SetPrimaryKey(const tavlon::lorvane::PrimaryKey& primaryKey) { mPrimaryKey = primaryKey; }
    // Extends the key already held, while SetPrimaryKey replaces it. Adding columns after a
    // constructor that took a complete key therefore makes that key longer.
    void AddPrimaryKeyColumn(const PrimaryKeyColumn& column) { mPrimaryKey.AddPrimaryKeyColumn(column); }
    void AddPrimaryKeyColumn(const std::string& name, const PrimaryKeyValue& value) {
        mPrimaryKey.AddPrimaryKeyColumn(name, value);
    }

private:
    tavlon::lorvane::PrimaryKey mPrimaryKey;
};

// Several keys of one table, read with a single set of columns, versions and filter. Rows that
// need different settings cannot share one criteria. Keys stay in the order given, and duplicates
// are not removed.
class MultiRowQueryCriteria : public RowQueryCriteria {
public:
    // Needed by BatchGetRowRequest: its map's operator[] first builds an empty criteria for a new
    // table and then assigns the real one over it. Without this constructor
    // AddMultiRowQueryCriteria would not compile.
    MultiRowQueryCriteria() : RowQueryCriteria("") {}
    explicit MultiRowQueryCriteria(const std::string& tableName) : RowQueryCriteria(tableName) {}

    const std::vector<PrimaryKey>& GetPrimaryKeys() const { return mPrimaryKeys; }
    void SetPrimaryKeys(const std::vector<PrimaryKey>& primaryKeys) { mPrimaryKeys = primaryKeys; }
    void AddPrimaryKey(const PrimaryKey& primaryKey) { mPrimaryKeys.push_back(primaryKey); }

private:
    std::vector<PrimaryKey> mPrimaryKeys;
};

// A range of keys with the start included and the end left out. The start is where reading begins,
// so for BACKWARD it is the upper bound. RowRangeIterator relies on this: with a one-column
// integer key, BACKWARD and start 10, a next start key of 7 is accepted, while 10 or 12 is refused
// as not moving on.
class RangeRowQueryCriteria : public RowQueryCriteria {
public:
    enum Direction : int32_t {
        FORWARD = 0,
        BACKWARD = 1,
    };

    explicit RangeRowQueryCriteria(const std::string& tableName) : RowQueryCriteria(tableName) {}

    // RowRangeIterator sends this value unchanged with every page and goes on to the end of the
    // range, so it does not cap the number of rows an iteration yields.
    void SetLimit(int32_t limit) { mLimit.Set(limit); }
    int32_t GetLimit() const { return mLimit.Get(kOptionalValueNotSet); }
    bool HasLimit() const { return mLimit.Has(); }
    void SetDirection(Direction direction) { mDirection.Set(direction); }
    // Throws while no direction is set, so ask HasDirection first. RowRangeIterator does so and
    // treats an absent direction as forward.
    Direction GetDirection() const { return mDirection.Get(kOptionalValueNotSet); }
    bool HasDirection() const { return mDirection.Has(); }
    const PrimaryKey& GetInclusiveStartPrimaryKey() const { return mInclusiveStartPrimaryKey; }
    void SetInclusiveStartPrimaryKey(const PrimaryKey& key) { mInclusiveStartPrimaryKey = key; }
    const PrimaryKey& GetExclusiveEndPrimaryKey() const { return mExclusiveEndPrimaryKey; }
    void SetExclusiveEndPrimaryKey(const PrimaryKey& key) { mExclusiveEndPrimaryKey = key; }
    void SetScanOperation(const tavlon::lorvane::ScanOperation& scan) { mScanOperation.Set(scan); }
    const tavlon::lorvane::ScanOperation& GetScanOperation() const { return mScanOperation.Get(kOptionalValueNotSet); }
    bool HasScanOperation() const { return mScanOperation.Has(); }

private:
    QBXOptional<int32_t> mLimit;
    QBXOptional<Direction> mDirection;
    PrimaryKey mInclusiveStartPrimaryKey;
    PrimaryKey mExclusiveEndPrimaryKey;
    QBXOptional<tavlon::lorvane::ScanOperation> mScanOperation;
};

// The part common to put, update and delete: table, key, condition and what to return. The derived
// classes add the columns. Copying a derived change into a plain RowChange would cut its columns
// off, so pass changes by reference or by their exact type.
class RowChange {
public:
    explicit RowChange(const std::string& tableName) : mTableName(tableName) {}
    RowChange(const std::string& tableName, const tavlon::lorvane::PrimaryKey& primaryKey)
        : mTableName(tableName), mPrimaryKey(primaryKey) {}
    RowChange(const std::string& tableName, const tavlon::lorvane::PrimaryKey& primaryKey,
              const tavlon::lorvane::Condition& condition)
        : mTableName(tableName), mPrimaryKey(primaryKey), mCondition(condition) {}
    // With the copy operations and the destructor declared, the compiler adds no move operations,
    // so std::move on a RowChange still copies the key and the lists.
    RowChange(const RowChange&) = default;
    RowChange& operator=(const RowChange&) = default;
    virtual ~RowChange() = default;

    virtual const std::string& GetTableName() const { return mTableName; }
    virtual void SetTableName(const std::string& tableName) { mTableName = tableName; }
    virtual const tavlon::lorvane::PrimaryKey& GetPrimaryKey() const { return mPrimaryKey; }
    virtual void SetPrimaryKey(const tavlon::lorvane::PrimaryKey& primaryKey) { mPrimaryKey = primaryKey; }
    virtual void AddPrimaryKeyColumn(const PrimaryKeyColumn& column) { mPrimaryKey.AddPrimaryKeyColumn(column); }
    virtual void AddPrimaryKeyColumn(const std::string& name, const PrimaryKeyValue& value) {
        mPrimaryKey.AddPrimaryKeyColumn(name, value);
    }
    virtual const std::vector<std::string>& getReturnColumnNames() const { return mReturnColumnNames; }
    // Leaves the return type as it was: naming columns does not lift it from RT_NONE.
    virtual void setReturnColumnNames(const std::vector<std::string>& names) { mReturnColumnNames = names; }

    const tavlon::lorvane::Condition& GetCondition() const { return mCondition; }
    void SetCondition(const tavlon::lorvane::Condition& condition) { mCondition = condition; }
    tavlon::lorvane::ReturnType GetReturnType() const { return mReturnType; }
    void SetReturnType(tavlon::lorvane::ReturnType returnType) { mReturnType = returnType; }

private:
    std::string mTableName;
    tavlon::lorvane::PrimaryKey mPrimaryKey;
    tavlon::lorvane::Condition mCondition;
    tavlon::lorvane::ReturnType mReturnType = RT_NONE;
    std::vector<std::string> mReturnColumnNames;
};

// A put with its columns in the order they were added. A name may occur more than once, for
// instance with different timestamps, because nothing is merged or replaced on AddColumn.
class RowPutChange : public RowChange {
public:
    explicit RowPutChange(const std::string& tableName) : RowChange(tableName) {}
    RowPutChange(const std::string& tableName, const tavlon::lorvane::PrimaryKey& primaryKey)
        : RowChange(tableName, primaryKey) {}
    RowPutChange(const std::string& tableName, const tavlon::lorvane::PrimaryKey& primaryKey,
                 const std::vector<Column>& columns)
        : RowChange(tableName, primaryKey), mColumns(columns) {}

    const std::vector<Column>& GetColumns() const { return mColumns; }
    size_t GetColumnsSize() const { return mColumns.size(); }
    void SetColumns(const std::vector<Column>& columns) { mColumns = columns; }
    void AddColumn(const Column& column) { mColumns.push_back(column); }
    void AddColumn(const std::string& name, const ColumnValue& value) { mColumns.emplace_back(name, value); }
    void AddColumn(const std::string& name, const ColumnValue& value, int64_t timestamp) {
        mColumns.emplace_back(name, value, timestamp);
    }

private:
    std::vector<Column> mColumns;
};

// Columns and their update types are two lists of one length: every operation appends to both.
class RowUpdateChange : public RowChange {
public:
    // The type tells which parts of the Column at the same index are filled. PUT has a name, a
    // value and perhaps a timestamp; DELETE has a name and a timestamp; DELETE_ALL has a name
    // alone; INCREMENT has a name and the integer delta as its value. Check the type before
    // reading a value or timestamp.
    enum UpdateType : int32_t {
        PUT = 0,
        DELETE = 1,
        DELETE_ALL = 2,
        INCREMENT = 3,
    };

    explicit RowUpdateChange(const std::string& tableName) : RowChange(tableName) {}
    RowUpdateChange(const std::string& tableName, const tavlon::lorvane::PrimaryKey& primaryKey)
        : RowChange(tableName, primaryKey) {}
    RowUpdateChange(const RowUpdateChange&) = default;
    RowUpdateChange& operator=(const RowUpdateChange&) = default;

    // Read together with GetUpdateTypes by index. After PutColumn("a", v), DeleteColumn("b", 5)
    // and increment("c", 2) the columns are a, b and c and the types are PUT, DELETE and
    // INCREMENT; b carries timestamp 5 and c the value 2.
    const std::vector<Column>& GetColumns() const { return mColumns; }
    const std::vector<UpdateType>& GetUpdateTypes() const { return mUpdateTypes; }
    size_t GetColumnsSize() const { return mColumns.size(); }

    void PutColumn(const Column& column) { Append(column, PUT); }
    void PutColumn(const std::string& name, const ColumnValue& value) { Append(Column(name, value), PUT); }
    void PutColumn(const std::string& name, const ColumnValue& value, int64_t timestamp) {
        Append(Column(name, value, timestamp), PUT);
    }
    // Adds to the operations already recorded, unlike RowPutChange::SetColumns, which replaces
    // them. The argument must not be this change's own GetColumns(): Append grows that vector,
    // which would invalidate the loop running over it.
    void PutColumns(const std::vector<Column>& columns) {
        for (const Column& column : columns) {
            Append(column, PUT);
        }
    }
    void DeleteColumn(const std::string& name, int64_t timestamp) {
        // Built from the name alone and stamped afterwards, so the column carries no value, only
        // the version to delete.
        Column column(name);
        column.SetTimestamp(timestamp);
        Append(column, DELETE);
    }
    void DeleteColumns(const std::string& name) { Append(Column(name), DELETE_ALL); }
    // The delta travels as an ordinary integer column value, and INCREMENT alone tells it from a
    // PUT of the same number. A negative delta is recorded as it is.
    void increment(const std::string& name, int64_t delta) { Append(Column(name, ColumnValue(delta)), INCREMENT); }

private:
    // The one place that writes the two lists. A new kind of operation must go through here, or
    // the types after it would belong to the wrong columns.
    void Append(const Column& column, UpdateType type) {
        mColumns.push_back(column);
        mUpdateTypes.push_back(type);
    }

    std::vector<Column> mColumns;
    std::vector<UpdateType> mUpdateTypes;
};

// Adds no data: the table, key and condition of the base say everything. The separate type is what
// sends the change to the delete request and to the delete list of a batch.
class RowDeleteChange : public RowChange {
public:
    explicit RowDeleteChange(const std::string& tableName) : RowChange(tableName) {}
    RowDeleteChange(const std::string& tableName, const tavlon::lorvane::PrimaryKey& primaryKey)
        : RowChange(tableName, primaryKey) {}
};

// Holds its own copy of the criteria and gives out only a const view. To change a setting, edit a
// criteria outside and hand it over with SetRowQueryCriteria; edits to the one first passed in do
// not arrive, except inside the shared filter.
class GetRowRequest : public QBXTxnRequest {
public:
    explicit GetRowRequest(const SingleRowQueryCriteria& criteria) : mCriteria(criteria) {}

    const SingleRowQueryCriteria& GetRowQueryCriteria() const { return mCriteria; }
    void SetRowQueryCriteria(const SingleRowQueryCriteria& criteria) { mCriteria = criteria; }

private:
    SingleRowQueryCriteria mCriteria;
};

// One request per row write; the request holds a copy of its change.
template <typename Change>
class RowChangeRequest : public QBXTxnRequest {
public:
    explicit RowChangeRequest(const Change& change) : mChange(change) {}

    const Change& GetRowChange() const { return mChange; }
    void SetRowChange(const Change& change) { mChange = change; }

private:
    Change mChange;
};

// Inherits the constructor that takes the change and has no default one, so a put request always
// has a RowPutChange. The update and delete requests below work the same way with their own change
// types.
class PutRowRequest : public RowChangeRequest<RowPutChange> {
public:
    using RowChangeRequest::RowChangeRequest;
};

class UpdateRowRequest : public RowChangeRequest<RowUpdateChange> {
public:
    using RowChangeRequest::RowChangeRequest;
};

class DeleteRowRequest : public RowChangeRequest<RowDeleteChange> {
public:
    using RowChangeRequest::RowChangeRequest;
};

// One criteria per table, kept in order of table name and not in the order of adding. It derives
// from QBXRequest directly, so unlike the other row requests here it carries no transaction id.
class BatchGetRowRequest : public QBXRequest {
public:
    const std::map<std::string, MultiRowQueryCriteria>& GetCriterias() const { return mCriterias; }
    MultiRowQueryCriteria& GetCriteria(const std::string& tableName);
    // A second criteria of the same table replaces the first whole; keys are not merged.
    void AddMultiRowQueryCriteria(const MultiRowQueryCriteria& criteria) {
        // The table name is read at this moment to form the map key, so a criteria made with the
        // default constructor needs its SetTableName before it is added.
        mCriterias[criteria.GetTableName()] = criteria;
    }

private:
    std::map<std::string, MultiRowQueryCriteria> mCriterias;
};

// Row changes sorted by kind and then by table. Order is kept only within one kind and one table:
// after put A, delete B and put C on the same table, the puts are A, C and the deletes are B, and
// nothing records that B came between them.
class BatchWriteRowRequest : public QBXTxnRequest {
public:
    // Gives the flag a value from the start, so HasIsAtomic is true and GetIsAtomic does not throw
    // even if the caller never sets it.
    BatchWriteRowRequest() { mIsAtomic.Set(false); }

    const std::map<std::string, std::vector<RowPutChange>>& GetRowPutChanges() const { return mPutChanges; }
    const std::map<std::string, std::vector<RowUpdateChange>>& GetRowUpdateChanges() const { return mUpdateChanges; }
    const std::map<std::string, std::vector<RowDeleteChange>>& GetRowDeleteChanges() const { return mDeleteChanges; }
    void AddRowPutChange(const RowPutChange& change) { mPutChanges[change.GetTableName()].push_back(change); }
    void AddRowUpdateChange(const RowUpdateChange& change) { mUpdateChanges[change.GetTableName()].push_back(change); }
    void AddRowDeleteChange(const RowDeleteChange& change) { mDeleteChanges[change.GetTableName()].push_back(change); }
    // Testing the maps is enough, because a table's entry is created only by an Add call that puts
    // a row in it at once; no table is left with an empty list.
    bool IsEmpty() const { return mPutChanges.empty() && mUpdateChanges.empty() && mDeleteChanges.empty(); }

    void SetIsAtomic(bool isAtomic) { mIsAtomic.Set(isAtomic); }
    bool GetIsAtomic() const { return mIsAtomic.Get(kOptionalValueNotSet); }
    bool HasIsAtomic() const { return mIsAtomic.Has(); }

private:
    // The lists hold the exact change types by value, so the columns of puts and updates are kept
    // whole; one list of RowChange values would lose them.
    std::map<std::string, std::vector<RowPutChange>> mPutChanges;
    std::map<std::string, std::vector<RowUpdateChange>> mUpdateChanges;
    std::map<std::string, std::vector<RowDeleteChange>> mDeleteChanges;
    QBXOptional<bool> mIsAtomic;
};

class GetRangeRequest : public QBXTxnRequest {
public:
    explicit GetRangeRequest(const RangeRowQueryCriteria& criteria) : mCriteria(criteria) {}

    const RangeRowQueryCriteria& GetRowQueryCriteria() const { return mCriteria; }
    void SetRowQueryCriteria(const RangeRowQueryCriteria& criteria) { mCriteria = criteria; }
    // Replaces the start key alone and leaves the end key, direction, limit and filter as they
    // are. RowRangeIterator uses it on its own copy of the request to step from one page to the
    // next, so the caller's request keeps its original start.
    void SetInclusiveStartPrimaryKey(const PrimaryKey& key) { mCriteria.SetInclusiveStartPrimaryKey(key); }

private:
    RangeRowQueryCriteria mCriteria;
};

}  // namespace tavlon::lorvane
