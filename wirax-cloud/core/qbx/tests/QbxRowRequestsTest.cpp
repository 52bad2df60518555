#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "wirax-cloud/core/qbx/coreimpl/qbx_request.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_result.h"
#include "wirax-cloud/core/qbx/tests/QbxTestSupport.h"

using namespace tavlon::lorvane;
using qbxtest::ClientErrorOf;

namespace {

PrimaryKey KeyOf(int64_t id) {
    PrimaryKey key;
    key.AddPrimaryKeyColumn("id", PrimaryKeyValue(id));
    return key;
}

}  // namespace

TEST(QbxRowRequestsTest, AbsentOptionalsThrowTheirOwnMessages) {
    const RangeRowQueryCriteria range("t");
    const GetRangeResult page;
    BatchGetRowRequest batchGet;
    const BatchGetRowResult batchGetResult;
    const BatchWriteRowResult batchWriteResult;
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    for (const Case& c : std::vector<Case>{
             {[&] { range.GetTimeRange(); }, "TimeRange is not set."},
             {[&] { range.GetMaxVersions(); }, "MaxVersions is not set."},
             {[&] { range.GetCacheBlocks(); }, "Optional value is not set."},
             {[&] { range.GetFilter(); }, "Filter is not set."},
             {[&] { range.GetLimit(); }, "Optional value is not set."},
             {[&] { range.GetDirection(); }, "Optional value is not set."},
             {[&] { range.GetScanOperation(); }, "Optional value is not set."},
             {[&] { page.GetNextStartPrimaryKey(); }, "No NextStartPrimaryKey in result."},
             {[&] { batchGet.GetCriteria("t"); }, "The table is not found."},
             {[&] { batchGetResult.GetRowResults("t"); }, "The table is not found."},
             {[&] { batchWriteResult.GetPutRowResults("t"); }, "The table is not found."},
             {[&] { batchWriteResult.GetUpdateRowResults("t"); }, "The table is not found."},
             {[&] { batchWriteResult.GetDeleteRowResults("t"); }, "The table is not found."},
         }) {
        EXPECT_EQ(ClientErrorOf(c.call), c.message);
    }
}

TEST(QbxRowRequestsTest, TimestampAsksForOneVersionAndTheLastStampIsRefused) {
    SingleRowQueryCriteria criteria("t");
    criteria.SetTimestamp(1000);
    ASSERT_TRUE(criteria.HasTimeRange());
    EXPECT_EQ(criteria.GetTimeRange().GetMinStamp(), 1000);
    EXPECT_EQ(criteria.GetTimeRange().GetMaxStamp(), 1001);
    // No range [max, max + 1) exists: refused rather than wrapped, and the old range stays.
    EXPECT_EQ(ClientErrorOf([&] { criteria.SetTimestamp(std::numeric_limits<int64_t>::max()); }), "Invalid timestamp.");
    EXPECT_EQ(criteria.GetTimeRange().GetMinStamp(), 1000);
}

TEST(QbxRowRequestsTest, UpdateChangeAppendsColumnsAndTypesInStep) {
    RowUpdateChange change("t", KeyOf(1));
    change.PutColumn("p", ColumnValue(1));
    change.PutColumn("q", ColumnValue(2), 7);
    change.PutColumns({Column("r", ColumnValue(3)), Column("s", ColumnValue(4))});
    change.DeleteColumn("d", 9);
    change.DeleteColumns("c");
    change.increment("c", 5);
    ASSERT_EQ(change.GetColumnsSize(), 7u);
    ASSERT_EQ(change.GetUpdateTypes().size(), 7u);
    const std::vector<RowUpdateChange::UpdateType> types{
        RowUpdateChange::PUT,    RowUpdateChange::PUT,        RowUpdateChange::PUT,      RowUpdateChange::PUT,
        RowUpdateChange::DELETE, RowUpdateChange::DELETE_ALL, RowUpdateChange::INCREMENT};
    EXPECT_EQ(change.GetUpdateTypes(), types);
    const std::vector<Column>& columns = change.GetColumns();
    EXPECT_EQ(columns[1].GetTimestamp(), 7);
    EXPECT_EQ(columns[3].GetName(), "s");
    EXPECT_FALSE(columns[4].HasValue());
    EXPECT_EQ(columns[4].GetTimestamp(), 9);
    EXPECT_FALSE(columns[5].HasValue());
    EXPECT_FALSE(columns[5].HasTimestamp());
    EXPECT_EQ(columns[6].GetName(), "c");
    EXPECT_EQ(columns[6].GetValue().AsInteger(), 5);
    EXPECT_FALSE(columns[6].HasTimestamp());
}

TEST(QbxRowRequestsTest, BatchGetReplacesATablesCriteriaWhole) {
    BatchGetRowRequest request;
    MultiRowQueryCriteria first("t");
    first.AddPrimaryKey(KeyOf(1));
    first.SetMaxVersions(3);
    MultiRowQueryCriteria second("t");
    second.AddPrimaryKey(KeyOf(2));
    request.AddMultiRowQueryCriteria(first);
    request.AddMultiRowQueryCriteria(second);
    ASSERT_EQ(request.GetCriterias().size(), 1u);
    MultiRowQueryCriteria& held = request.GetCriteria("t");
    ASSERT_EQ(held.GetPrimaryKeys().size(), 1u);
    EXPECT_EQ(held.GetPrimaryKeys()[0].GetColumn(0).GetValue().AsInteger(), 2);
    EXPECT_FALSE(held.HasMaxVersions());
    held.AddPrimaryKey(KeyOf(3));
    EXPECT_EQ(request.GetCriteria("t").GetPrimaryKeys().size(), 2u);
}

TEST(QbxRowRequestsTest, BatchWriteKeepsEveryChangeAndVisitsTablesInByteOrder) {
    BatchWriteRowRequest request;
    EXPECT_TRUE(request.IsEmpty());
    EXPECT_TRUE(request.HasIsAtomic());
    EXPECT_FALSE(request.GetIsAtomic());
    const RowPutChange put("t", KeyOf(1));
    request.AddRowPutChange(put);
    request.AddRowPutChange(put);
    for (const char* table : {"t2", "a", "t10", "B", "t1"}) {
        request.AddRowDeleteChange(RowDeleteChange(table, KeyOf(1)));
    }
    EXPECT_FALSE(request.IsEmpty());
    EXPECT_EQ(request.GetRowPutChanges().at("t").size(), 2u);
    std::vector<std::string> order;
    for (const auto& [table, changes] : request.GetRowDeleteChanges()) {
        order.push_back(table);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"B", "a", "t1", "t10", "t2"}));
    BatchWriteRowRequest updateOnly;
    updateOnly.AddRowUpdateChange(RowUpdateChange("u"));
    EXPECT_FALSE(updateOnly.IsEmpty());
}

TEST(QbxRowRequestsTest, RequestsCopyTheirCriteriaAndChanges) {
    SingleRowQueryCriteria criteria("t", KeyOf(1));
    const GetRowRequest request(criteria);
    criteria.SetTableName("other");
    criteria.AddPrimaryKeyColumn("x", PrimaryKeyValue(2));
    EXPECT_EQ(request.GetRowQueryCriteria().GetTableName(), "t");
    EXPECT_EQ(request.GetRowQueryCriteria().GetPrimaryKey().GetPrimaryKeyColumnsSize(), 1u);

    RowPutChange change("t", KeyOf(1));
    change.SetCondition(Condition(EXPECT_NOT_EXIST));
    const PutRowRequest put(change);
    change.SetCondition(Condition(IGNORE));
    EXPECT_EQ(put.GetRowChange().GetCondition().GetRowCondition(), EXPECT_NOT_EXIST);

    GetRangeRequest range(RangeRowQueryCriteria("t"));
    range.SetInclusiveStartPrimaryKey(KeyOf(5));
    EXPECT_EQ(range.GetRowQueryCriteria().GetInclusiveStartPrimaryKey().GetColumn(0).GetValue().AsInteger(), 5);
    EXPECT_EQ(range.GetTransactionId(), "");
}

TEST(QbxRowRequestsTest, ConditionsShareTheirSubConditions) {
    const auto single =
        std::make_shared<SingleColumnCondition>("c", SingleColumnCondition::GREATER_THAN, ColumnValue(1));
    EXPECT_TRUE(single->GetPassIfMissing());
    EXPECT_TRUE(single->GetLatestVersionsOnly());
    EXPECT_EQ(single->GetColumnConditionType(), SINGLE_COLUMN_CONDITION);
    CompositeColumnCondition composite(CompositeColumnCondition::AND);
    EXPECT_EQ(composite.GetColumnConditionType(), COMPOSITE_COLUMN_CONDITION);
    composite.AddColumnCondition(single);
    single->SetColumnName("changed");
    ASSERT_EQ(composite.GetSubConditions().size(), 1u);
    EXPECT_EQ(static_cast<const SingleColumnCondition&>(*composite.GetSubConditions()[0]).GetColumnName(), "changed");
    EXPECT_EQ(Condition().GetRowCondition(), IGNORE);
    EXPECT_EQ(Condition().GetColumnCondition(), nullptr);
}

TEST(QbxRowRequestsTest, BatchRowResultsStartAndMoveTheirSuccessFlagsDifferently) {
    BatchGetRowResult::RowResult got("t");
    EXPECT_TRUE(got.IsSuccessful());
    got.SetError(Error("E", "m"));
    EXPECT_FALSE(got.IsSuccessful());
    got.SetRow(std::make_shared<Row>());
    EXPECT_TRUE(got.IsSuccessful());
    EXPECT_FALSE(BatchGetRowResult::RowResult("t", Error("E", "m")).IsSuccessful());

    BatchWriteRowResult::RowResult written("t");
    EXPECT_FALSE(written.IsSuccessful());
    written.SetIsSuccessful(true);
    written.SetError(Error("E", "m"));
    EXPECT_TRUE(written.IsSuccessful());
    written.SetRow(nullptr);
    EXPECT_TRUE(written.IsSuccessful());
    EXPECT_TRUE(BatchWriteRowResult::RowResult("t", nullptr, ConsumedCapacity()).IsSuccessful());
    EXPECT_FALSE(BatchWriteRowResult::RowResult("t", nullptr, Error()).IsSuccessful());
}

TEST(QbxRowRequestsTest, BatchSuccessLooksAtEveryTableAndKind) {
    BatchGetRowResult gets;
    EXPECT_TRUE(gets.IsAllSuccessful());
    gets.AddRowResult(BatchGetRowResult::RowResult("a"));
    gets.AddRowResult(BatchGetRowResult::RowResult("z", Error("E", "m")));
    EXPECT_FALSE(gets.IsAllSuccessful());
    EXPECT_EQ(gets.GetRowResults("z").size(), 1u);

    BatchWriteRowResult writes(QBXResult("r", "t"));
    EXPECT_EQ(writes.GetRequestId(), "r");
    EXPECT_EQ(writes.GetTraceId(), "t");
    EXPECT_TRUE(writes.IsAllSuccessful());
    EXPECT_FALSE(writes.HasRowFailed(writes.GetTableToPutRowResults()));
    writes.AddPutRowResult(BatchWriteRowResult::RowResult("a", nullptr, ConsumedCapacity()));
    writes.AddDeleteRowResult(BatchWriteRowResult::RowResult("b"));
    EXPECT_FALSE(writes.IsAllSuccessful());
    EXPECT_FALSE(writes.HasRowFailed(writes.GetTableToPutRowResults()));
    EXPECT_TRUE(writes.HasRowFailed(writes.GetDeleteRowResults()));
    EXPECT_EQ(ClientErrorOf([&] { writes.GetUpdateRowResults("a"); }), "The table is not found.");
}

TEST(QbxRowRequestsTest, SingleRowResultsCopyIdsAndShareTheRow) {
    const auto row = std::make_shared<Row>();
    const GetRowResult result(QBXResult("r", "t"), row, ConsumedCapacity(CapacityUnit(1, 2)));
    EXPECT_EQ(result.GetRow(), row);
    EXPECT_EQ(result.GetRequestId(), "r");
    EXPECT_EQ(result.GetConsumedCapacity().GetCapacityUnit().GetWriteCapacityUnit(), 2);
    EXPECT_EQ(PutRowResult().GetRow(), nullptr);
    EXPECT_FALSE(DeleteRowResult().GetConsumedCapacity().GetCapacityUnit().HasSetValue());
}
