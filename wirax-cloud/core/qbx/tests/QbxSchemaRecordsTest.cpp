/*
 * Checks the schema and option records: which optional fields count as present, what reading an
 * absent one reports, how lists grow, and how a key schema is written as text. Presence is tracked
 * apart from the value, so zero or an empty list still counts as set. Getters of absent fields
 * throw the client exception, whose message ClientErrorOf returns for comparison, whereas a bad
 * index into the deque-based list throws std::out_of_range and is checked with EXPECT_THROW.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "wirax-cloud/core/qbx/coreimpl/qbx_schema.h"
#include "wirax-cloud/core/qbx/tests/QbxTestSupport.h"

using namespace tavlon::lorvane;
using qbxtest::ClientErrorOf;

TEST(QbxSchemaRecordsTest, TableOptionsMarkExactlyTheGivenFieldsPresent) {
    // A time to live of -1 is a given value like any other and does not read as absent.
    const TableOptions two(-1, 100);
    EXPECT_TRUE(two.HasTimeToLive());
    EXPECT_TRUE(two.HasMaxVersions());
    EXPECT_FALSE(two.HasBloomFilterType());
    EXPECT_FALSE(two.HasBlockSize());
    EXPECT_FALSE(two.HasDeviationCellVersionInSec());
    EXPECT_EQ(two.GetTimeToLive(), -1);
    EXPECT_EQ(two.GetMaxVersions(), 100);

    const TableOptions none;
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    // Absent scalar fields name themselves in the message, while absent lists and nested records
    // share the general "Optional value is not set." text, so code that matches on messages cannot
    // tell those apart.
    for (const Case& c : std::vector<Case>{
             {[&] { none.GetTimeToLive(); }, "TimeToLive is not set."},
             {[&] { none.GetMaxVersions(); }, "MaxVersions is not set."},
             {[&] { none.GetBloomFilterType(); }, "BloomFilterType is not set."},
             {[&] { two.GetBlockSize(); }, "BlockSize is not set."},
             {[&] { two.GetDeviationCellVersionInSec(); }, "DeviationCellVersionInSec is not set."},
             {[] { CapacityUnit().GetReadCapacityUnit(); }, "ReadCapacityUnit is not set."},
             {[] { CapacityUnit().GetWriteCapacityUnit(); }, "WriteCapacityUnit is not set."},
             {[] { PrimaryKeySchema("k", PKT_BINARY).GetOption(); }, "PrimaryKeyOption is not set."},
             {[] { AggFunction(SUM_FUNC).GetColumnName(); }, "ColumnName is not set."},
             {[] { GroupByFunction(GROUP_BY_COLUMN_NAME).GetColumnNames(); }, "Optional value is not set."},
             {[] { ScanOperation().GetAggFunctions(); }, "Optional value is not set."},
             {[] { ScanOperation().GetGroupByFunction(); }, "Optional value is not set."},
         }) {
        EXPECT_EQ(ClientErrorOf(c.call), c.message);
    }

    // 1 << 40 needs more than 32 bits, so a narrowing anywhere on the way would change it. The
    // int64_t operand is required, since shifting a 32-bit int by 40 is undefined.
    const TableOptions five(1, 2, ROW, 3, int64_t{1} << 40);
    EXPECT_EQ(five.GetBloomFilterType(), ROW);
    EXPECT_EQ(five.GetBlockSize(), 3);
    EXPECT_EQ(five.GetDeviationCellVersionInSec(), int64_t{1} << 40);
}

TEST(QbxSchemaRecordsTest, CapacityUnitReportsAnyPresentField) {
    CapacityUnit unit;
    EXPECT_FALSE(unit.HasSetValue());
    // Zero is written on purpose: presence must follow from the call to the setter and not from a
    // nonzero amount.
    unit.SetWriteCapacityUnit(0);
    EXPECT_TRUE(unit.HasSetValue());
    EXPECT_FALSE(unit.HasReadCapacityUnit());
    EXPECT_EQ(unit.GetWriteCapacityUnit(), 0);
    EXPECT_FALSE(ConsumedCapacity().GetCapacityUnit().HasSetValue());
    EXPECT_EQ(ReservedThroughput(3, 4).GetCapacityUnit().GetReadCapacityUnit(), 3);
}

TEST(QbxSchemaRecordsTest, TableMetaAppendsSchemasInOrderWithAndWithoutOption) {
    TableMeta meta("t");
    meta.AddPrimaryKeySchema("a", PKT_STRING);
    meta.AddPrimaryKeySchema("b", PKT_INTEGER, AUTO_INCREMENT);
    // The list form adds to what is there, 2 + 2 = 4 schemas, and the second "a" is kept beside
    // the first.
    meta.AddPrimaryKeySchemas({PrimaryKeySchema("c", PKT_BINARY), PrimaryKeySchema("a", PKT_STRING)});
    meta.AddDefinedColumnSchema("d", DCT_BLOB);
    ASSERT_EQ(meta.GetPrimaryKeySchemas().size(), 4u);
    EXPECT_FALSE(meta.GetPrimaryKeySchemas()[0].HasOption());
    EXPECT_TRUE(meta.GetPrimaryKeySchemas()[1].HasOption());
    EXPECT_EQ(meta.GetPrimaryKeySchemas()[1].GetOption(), AUTO_INCREMENT);
    EXPECT_EQ(meta.GetPrimaryKeySchemas()[2].GetName(), "c");
    EXPECT_EQ(meta.GetPrimaryKeySchemas()[3].GetName(), "a");
    EXPECT_EQ(meta.GetDefinedColumnSchemas().at(0).GetType(), DCT_BLOB);
}

TEST(QbxSchemaRecordsTest, DequeVectorKeepsReferencesAndRefusesIndexesOutOfRange) {
    DequeBasedVector<PrimaryKeySchema> schemas;
    // Append hands out a reference to the new, default-filled element, which the caller then fills
    // in place.
    PrimaryKeySchema& first = schemas.Append();
    EXPECT_EQ(schemas.Size(), 1);
    EXPECT_EQ(first.GetName(), "");
    EXPECT_EQ(first.GetType(), PKT_INTEGER);
    EXPECT_FALSE(first.HasOption());
    EXPECT_THROW(schemas.Get(1), std::out_of_range);
    EXPECT_THROW(schemas.Get(-1), std::out_of_range);
    EXPECT_THROW(schemas.MutableGet(1), std::out_of_range);
    // Ten more elements must not move the first one. A std::vector could reallocate here and leave
    // the reference dangling; a deque keeps references valid when it grows at the end.
    for (int i = 0; i < 10; ++i) {
        schemas.Append().SetName("later");
    }
    // Written through the old reference and read back by index, which shows that both still name
    // the same element.
    first.SetName("first");
    EXPECT_EQ(schemas.Get(0).GetName(), "first");
    EXPECT_EQ(&schemas.MutableGet(0), &first);
    EXPECT_EQ(schemas.Size(), 11);
}

TEST(QbxSchemaRecordsTest, ScanOperationAndGroupByOptionals) {
    ScanOperation scan;
    EXPECT_FALSE(scan.HasAggFunctions());
    EXPECT_FALSE(scan.HasGroupByFunction());
    // Despite the list-valued getter, the setter replaces: after MIN_FUNC on "a" and MAX_FUNC on
    // "b", only the second is left.
    scan.SetAggFunction(AggFunction(MIN_FUNC, "a"));
    scan.SetAggFunction(AggFunction(MAX_FUNC, "b"));
    ASSERT_EQ(scan.GetAggFunctions().size(), 1u);
    EXPECT_EQ(scan.GetAggFunctions()[0].GetAggFunctionType(), MAX_FUNC);
    EXPECT_EQ(scan.GetAggFunctions()[0].GetColumnName(), "b");

    GroupByFunction group(GROUP_BY_COLUMN_NAME);
    EXPECT_FALSE(group.HasColumnNames());
    // An empty list is present, unlike one that was not set, and the difference still holds when
    // the group is read back through the scan below.
    group.SetColumnNames({});
    EXPECT_TRUE(group.HasColumnNames());
    EXPECT_TRUE(group.GetColumnNames().empty());
    scan.SetGroupByFunction(group);
    EXPECT_TRUE(scan.GetGroupByFunction().HasColumnNames());
}

TEST(QbxSchemaRecordsTest, SchemaTextForms) {
    struct Case {
        PrimaryKeySchema schema;
        std::string text;
    };
    // Enum values outside the known names, such as option 2 or type 9, are written as empty text
    // instead of failing. The "option" key appears whenever an option is present, even an unnamed
    // one, and is left out otherwise.
    for (const Case& c : std::vector<Case>{
             {PrimaryKeySchema("id", PKT_STRING, AUTO_INCREMENT),
              "{\"name\":\"id\",\"type\":\"PKT_STRING\",\"option\":\"auto-incr\"}"},
             {PrimaryKeySchema("k", PKT_BINARY), "{\"name\":\"k\",\"type\":\"PKT_BINARY\"}"},
             {PrimaryKeySchema("k", PKT_BINARY, static_cast<PrimaryKeyOption>(2)),
              "{\"name\":\"k\",\"type\":\"PKT_BINARY\",\"option\":\"\"}"},
             {PrimaryKeySchema("n", PKT_INTEGER), "{\"name\":\"n\",\"type\":\"PKT_INTEGER\"}"},
             {PrimaryKeySchema("x", static_cast<PrimaryKeyType>(9)), "{\"name\":\"x\",\"type\":\"\"}"},
         }) {
        // The leading ">" shows that the writer appends to the string and does not clear it.
        std::string out = ">";
        impl::ToStringImpl<PrimaryKeySchema>()(out, c.schema);
        EXPECT_EQ(out, ">" + c.text);
    }
}
