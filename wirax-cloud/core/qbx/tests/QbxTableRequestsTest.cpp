/*
 * Checks that the table requests and results keep what they are given and report what was not
 * given. Requests start with their optional parts absent, setters make single parts present, and
 * getters of absent parts throw the client exception, whose message ClientErrorOf returns. Results
 * take their request and trace ids from a QBXResult and are then filled through adders, setters or
 * the Mutable... accessors. No request is sent; everything is read back from the objects in
 * memory.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "wirax-cloud/core/qbx/coreimpl/qbx_table_request.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_table_result.h"
#include "wirax-cloud/core/qbx/tests/QbxTestSupport.h"

using namespace tavlon::lorvane;
using qbxtest::ClientErrorOf;

namespace {

// Builds a fresh meta on each call, with one binary key column, so a test can change its request
// without touching another test's data.
TableMeta LockTableMeta() {
    TableMeta meta("lock");
    meta.AddPrimaryKeySchema("PK_FILE_IDENTIFIER", PKT_BINARY);
    return meta;
}

}  // namespace

TEST(QbxTableRequestsTest, CreateTableOptionalsStartAbsentAndAnEmptyRangeListCounts) {
    CreateTableRequest plain(LockTableMeta(), ReservedThroughput(0, 0), TableOptions(-1, 100));
    EXPECT_FALSE(plain.HasPartitionRanges());
    EXPECT_FALSE(plain.HasEnableLocalTxnSet());
    EXPECT_TRUE(plain.GetIndex().empty());
    EXPECT_EQ(ClientErrorOf([&] { plain.GetPartitionRanges(); }), "Optional value is not set.");
    EXPECT_EQ(ClientErrorOf([&] { plain.IsLocalTxnEnabled(); }), "EnableLocalTxn is not set.");
    EXPECT_EQ(plain.GetTableMeta().GetPrimaryKeySchemas().at(0).GetName(), "PK_FILE_IDENTIFIER");
    EXPECT_EQ(plain.GetTableOptions().GetMaxVersions(), 100);
    EXPECT_EQ(plain.GetReservedThroughput().GetCapacityUnit().GetReadCapacityUnit(), 0);

    // Setting false makes the flag present, so a getter that threw above now returns false; "off"
    // and "not given" stay distinct.
    plain.SetLocalTxnEnabled(false);
    EXPECT_TRUE(plain.HasEnableLocalTxnSet());
    EXPECT_FALSE(plain.IsLocalTxnEnabled());

    // The empty braces as fourth argument select the constructor that takes ranges. The list then
    // counts as given though it has no elements, unlike in the three-argument form.
    const CreateTableRequest ranged(LockTableMeta(), ReservedThroughput(0, 0), TableOptions(), {});
    EXPECT_TRUE(ranged.HasPartitionRanges());
    EXPECT_TRUE(ranged.GetPartitionRanges().empty());

    CreateTableRequest withRanges(LockTableMeta(), ReservedThroughput(0, 0), TableOptions());
    // The two ranges meet at "m", and the InfMin and InfMax markers leave the outer ends open.
    // This also shows that markers survive being stored in a range and in the request.
    withRanges.SetPartitionRanges({PartitionRange(PrimaryKeyValue(InfMin()), PrimaryKeyValue("m")),
                                   PartitionRange(PrimaryKeyValue("m"), PrimaryKeyValue(InfMax()))});
    ASSERT_EQ(withRanges.GetPartitionRanges().size(), 2u);
    EXPECT_TRUE(withRanges.GetPartitionRanges()[0].GetBegin().IsInfMin());
    EXPECT_TRUE(withRanges.GetPartitionRanges()[1].GetEnd().IsInfMax());
}

TEST(QbxTableRequestsTest, IndexesAreAppendedInOrderEvenTwice) {
    CreateTableRequest request(LockTableMeta(), ReservedThroughput(0, 0), TableOptions());
    IndexMeta index("idx", IT_LOCAL_INDEX);
    index.SetIndexUpdateMode(IUM_SYNC_INDEX);
    // The vector type is spelled out because two bare literals in braces can also be taken for the
    // iterator pair of a single std::string.
    index.AddPrimaryKeyColumn(std::vector<std::string>{"a", "b"});
    index.AddAttributeColumn("c");
    // Names are not checked for duplicates: the same index goes in twice, and the list form adds
    // two more, which makes 1 + 1 + 2 = 4.
    request.AddIndex(index);
    request.AddIndex(index);
    request.AddIndex({IndexMeta("x"), IndexMeta("y")});
    ASSERT_EQ(request.GetIndex().size(), 4u);
    EXPECT_EQ(request.GetIndex()[1].GetIndexName(), "idx");
    EXPECT_EQ(request.GetIndex()[1].GetIndexType(), IT_LOCAL_INDEX);
    EXPECT_EQ(request.GetIndex()[1].GetIndexUpdateMode(), IUM_SYNC_INDEX);
    // The extra parentheses are needed, since the macro would otherwise split its arguments at the
    // comma inside the braces.
    EXPECT_EQ(request.GetIndex()[1].GetPrimaryKeyColumns(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(request.GetIndex()[3].GetIndexName(), "y");
}

// The two optional parts of an update are independent: giving the table options leaves the
// throughput absent, so a reader of the request can tell which part is to change.
TEST(QbxTableRequestsTest, UpdateTableSetsOnlyWhatItIsGiven) {
    UpdateTableRequest request("t");
    EXPECT_EQ(request.GetTableName(), "t");
    EXPECT_FALSE(request.HasReservedThroughputForUpdate());
    EXPECT_FALSE(request.HasTableOptionsForUpdate());
    // Reading a part that was not given throws instead of returning defaults, so callers have to
    // ask the Has... method first.
    EXPECT_EQ(ClientErrorOf([&] { request.GetReservedThroughputForUpdate(); }), "Optional value is not set.");
    EXPECT_EQ(ClientErrorOf([&] { request.GetTableOptionsForUpdate(); }), "Optional value is not set.");
    request.SetTableOptionsForUpdate(TableOptions(10, 2));
    EXPECT_TRUE(request.HasTableOptionsForUpdate());
    EXPECT_FALSE(request.HasReservedThroughputForUpdate());
    EXPECT_EQ(request.GetTableOptionsForUpdate().GetTimeToLive(), 10);
    request.SetReservedThroughputForUpdate(ReservedThroughput(1, 2));
    // The second constructor argument is the write amount, hence 2 and not 1.
    EXPECT_EQ(request.GetReservedThroughputForUpdate().GetCapacityUnit().GetWriteCapacityUnit(), 2);
}

TEST(QbxTableRequestsTest, IndexTransactionAndSplitRequestsHoldWhatTheyAreGiven) {
    const CreateIndexRequest createIndex;
    EXPECT_FALSE(createIndex.GetIncludeBaseData());
    EXPECT_EQ(createIndex.GetMainTableName(), "");
    const DropIndexRequest dropIndex("main", "idx");
    EXPECT_EQ(dropIndex.GetMainTableName(), "main");
    EXPECT_EQ(dropIndex.GetIndexName(), "idx");
    EXPECT_EQ(DeleteTableRequest("d").GetTableName(), "d");
    EXPECT_EQ(DescribeTableRequest("e").GetTableName(), "e");

    ComputeSplitsBySizeRequest splits;
    splits.SetTableName("t");
    // 1 << 40 does not fit in 32 bits, so this also checks that the size is held at full width.
    splits.SetSplitSize(int64_t{1} << 40);
    splits.SetSplitSizeUnitInByte(1024);
    // Negative limits are stored as they are; the setter neither refuses nor adjusts them.
    splits.SetSplitPointLimit(-1);
    EXPECT_EQ(splits.GetSplitSize(), int64_t{1} << 40);
    EXPECT_EQ(splits.GetSplitPointLimit(), -1);

    StartLocalTransactionRequest start;
    PrimaryKey key;
    key.AddPrimaryKeyColumn("k", PrimaryKeyValue(1));
    start.SetPrimaryKey(key);
    EXPECT_EQ(start.GetPrimaryKey().GetPrimaryKeyColumnsSize(), 1u);
    CommitTransactionRequest commit;
    commit.SetTransactionId("txn");
    EXPECT_EQ(commit.GetTransactionId(), "txn");
}

TEST(QbxTableRequestsTest, ResultsStartEmptyAndCopyTheirIds) {
    EXPECT_EQ(DescribeTableSecretResult().GetModelType(), LEGACY);
    EXPECT_EQ(StartLocalTransactionResult().GetTransactionId(), "");

    ListTableResult list(QBXResult("r", "t"));
    EXPECT_EQ(list.GetRequestId(), "r");
    EXPECT_EQ(list.GetTraceId(), "t");
    list.AddTableName("b");
    list.AddTableName("a");
    // The getter on a non-const result returns the stored list itself, so a name pushed through it
    // shows up in the next read. The names stay in the order added and are not sorted.
    list.GetTableNames().push_back("c");
    EXPECT_EQ(list.GetTableNames(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(CreateTableResult(QBXResult("r2", "")).GetRequestId(), "r2");

    DescribeTableResult described(QBXResult("r", "t"));
    EXPECT_TRUE(described.GetShardSplits().empty());
    EXPECT_TRUE(described.GetIndexMetas().empty());
    EXPECT_FALSE(described.GetTableOptions().HasTimeToLive());
    // Two equal, empty keys are both kept; split points are not merged.
    described.SetShardSplits({PrimaryKey(), PrimaryKey()});
    EXPECT_EQ(described.GetShardSplits().size(), 2u);

    ComputeSplitsBySizeResult computed;
    // The reference from Append points into the result, so the location set through it is what
    // GetSplits returns later.
    Split& split = computed.MutableSplits().Append();
    split.SetLocation("here");
    computed.MutableSchema().Append().SetName("pk");
    computed.MutableConsumedCapacity().SetReadCapacityUnit(3);
    EXPECT_EQ(computed.GetSplits().Get(0).GetLocation(), "here");
    // The bounds of a split are pointers that stay null until set, so they must be tested before
    // use.
    EXPECT_EQ(computed.GetSplits().Get(0).GetLowerBound(), nullptr);
    EXPECT_EQ(computed.GetSchema().Get(0).GetName(), "pk");
    EXPECT_EQ(computed.GetConsumedCapacity().GetReadCapacityUnit(), 3);
}
