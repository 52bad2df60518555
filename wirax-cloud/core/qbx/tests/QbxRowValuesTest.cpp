/*
 * Checks how primary key values, column values, rows, keys and time ranges hold data, refuse wrong
 * reads and turn into text. A read that must fail is wrapped in a lambda and passed to
 * ClientErrorOf, which returns the message of the client exception, or "<no exception>" when the
 * call went through. That makes the exact wording of the messages part of what is checked, so
 * rewording one in the client fails here. The tests share nothing but one constant message and can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "wirax-cloud/core/qbx/coreimpl/qbx_types.h"
#include "wirax-cloud/core/qbx/tests/QbxTestSupport.h"

using namespace tavlon::lorvane;
using qbxtest::ClientErrorOf;

namespace {
// One text serves all three markers, so a message alone does not tell which marker was set; the
// Is... calls are needed for that.
const char* const kMarkerMessage = "Primary key type is InfMin or InfMax or AutoIncrement.";
}  // namespace

// A value holds at most one marker at a time: SetValue with another marker drops the earlier one,
// and SetValue with plain data drops the marker and makes the typed accessors work again.
TEST(QbxRowValuesTest, PrimaryKeyMarkersReplaceEachOtherAndAValueClearsThem) {
    PrimaryKeyValue value{InfMax()};
    value.SetValue(InfMin());
    EXPECT_TRUE(value.IsInfMin());
    EXPECT_FALSE(value.IsInfMax());
    // Even the type cannot be read while a marker is set, so callers have to test for markers
    // before they ask for the type.
    EXPECT_EQ(ClientErrorOf([&] { value.GetType(); }), kMarkerMessage);
    value.SetValue(int64_t{7});
    EXPECT_FALSE(value.IsInfMin());
    EXPECT_FALSE(value.IsInfMax());
    EXPECT_EQ(value.AsInteger(), 7);

    PrimaryKeyValue text("abc");
    text.SetValue(AutoIncrement());
    EXPECT_TRUE(text.IsPlaceholderForAutoIncrement());
    // The marker is tested before the type.
    EXPECT_EQ(ClientErrorOf([&] { text.AsString(); }), kMarkerMessage);
    EXPECT_EQ(ClientErrorOf([&] { text.AsInteger(); }), kMarkerMessage);
}

TEST(QbxRowValuesTest, PrimaryKeyAccessorsRefuseOtherTypes) {
    const PrimaryKeyValue integer(int32_t{-1});
    // The explicit length 3 keeps the zero byte and the "b" after it; built from the bare literal
    // the string would end after "a".
    const PrimaryKeyValue text(std::string("a\0b", 3));
    const PrimaryKeyValue binary(Blob(std::string("\x00\xFF", 2)));
    EXPECT_EQ(integer.AsInteger(), -1);
    EXPECT_EQ(integer.GetType(), PKT_INTEGER);
    EXPECT_EQ(text.AsString(), std::string("a\0b", 3));
    EXPECT_EQ(text.GetType(), PKT_STRING);
    EXPECT_EQ(binary.AsBinary().GetValue(), std::string("\x00\xFF", 2));
    EXPECT_EQ(binary.GetType(), PKT_BINARY);
    // A bare literal is read up to its first zero byte, so only "x" is stored. Data with embedded
    // zeros has to come in as a std::string with its length, as above.
    EXPECT_EQ(PrimaryKeyValue("x\0y").AsString(), "x");

    // std::function gives lambdas of different types one common type, so they fit in one table.
    // They capture the locals by reference, which is fine because the loop ends before those
    // locals do.
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    for (const Case& c : std::vector<Case>{
             {[&] { integer.AsString(); }, "PrimaryKeyValue is not STRING type."},
             {[&] { integer.AsBinary(); }, "PrimaryKeyValue is not BINARY type."},
             {[&] { text.AsInteger(); }, "PrimaryKeyValue is not INTEGER type."},
             {[&] { binary.AsString(); }, "PrimaryKeyValue is not STRING type."},
             {[&] { PrimaryKeyValue(InfMin()).AsBinary(); }, kMarkerMessage},
             {[&] { PrimaryKeyValue(InfMax()).AsInteger(); }, kMarkerMessage},
         }) {
        // The message is compared as a std::string with a C string, so the characters count and
        // not the pointers.
        EXPECT_EQ(ClientErrorOf(c.call), c.message);
    }
}

// Unset and null are different states: an unset value refuses even GetType, while a null value has
// the type CT_NULL and refuses only the accessors of other types.
TEST(QbxRowValuesTest, ColumnValueTypesAndTheirAccessors) {
    EXPECT_EQ(ClientErrorOf([] { ColumnValue().GetType(); }), "Column value is not set.");
    EXPECT_EQ(ClientErrorOf([] { ColumnValue().AsString(); }), "Column value is not set.");
    EXPECT_EQ(ColumnValue(int32_t{-1}).AsInteger(), -1);
    EXPECT_EQ(ColumnValue("s").AsString(), "s");

    const ColumnValue null{column_value_details::Null()};
    EXPECT_EQ(null.GetType(), CT_NULL);
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    for (const Case& c : std::vector<Case>{
             {[&] { null.AsString(); }, "Column type is not CT_STRING."},
             {[&] { null.AsInteger(); }, "Column type is not CT_INTEGER."},
             {[&] { null.AsBinary(); }, "Column type is not CT_BINARY."},
             {[&] { null.AsBoolean(); }, "Column type is not CT_BOOLEAN."},
             {[&] { null.AsDouble(); }, "Column type is not CT_DOUBLE."},
         }) {
        EXPECT_EQ(ClientErrorOf(c.call), c.message);
    }

    // SetValue changes the type along with the data: after 2.5 replaces true, the boolean accessor
    // is refused instead of returning the old value.
    ColumnValue changed(true);
    EXPECT_TRUE(changed.AsBoolean());
    changed.SetValue(2.5);
    EXPECT_EQ(ClientErrorOf([&] { changed.AsBoolean(); }), "Column type is not CT_BOOLEAN.");
    // 2.5 has an exact binary form, so plain equality is enough here.
    EXPECT_EQ(changed.AsDouble(), 2.5);
}

// Covers two levels of absence in a column (no value at all, or a value that holds nothing) and
// then the row, which appends columns as they come, without sorting or merging equal names.
TEST(QbxRowValuesTest, ColumnOptionalsAndRowsKeepOrderAndDuplicates) {
    Column named("c");
    EXPECT_FALSE(named.HasValue());
    EXPECT_FALSE(named.HasTimestamp());
    EXPECT_EQ(ClientErrorOf([&] { named.GetValue(); }), "ColumnValue is not set.");
    EXPECT_EQ(ClientErrorOf([&] { named.GetTimestamp(); }), "Timestamp is not set.");

    // A present value that is itself unset.
    const Column unsetValue("c", ColumnValue());
    EXPECT_TRUE(unsetValue.HasValue());
    EXPECT_EQ(ClientErrorOf([&] { unsetValue.GetValue().GetType(); }), "Column value is not set.");
    EXPECT_EQ(Column("c", ColumnValue(1), -5).GetTimestamp(), -5);

    Row row;
    row.AddPrimaryKeyColumn("pk", PrimaryKeyValue(1));
    row.AddPrimaryKeyColumn("pk", PrimaryKeyValue(2));
    row.AddColumn("b", ColumnValue(1));
    row.AddColumn(Column("a"));
    row.AddColumn("b", ColumnValue(2));
    // ASSERT ends the test on a wrong size, so the indexed reads below do not run past the end.
    ASSERT_EQ(row.GetPrimaryKey().GetPrimaryKeyColumnsSize(), 2u);
    EXPECT_EQ(row.GetPrimaryKey().GetColumn(1).GetValue().AsInteger(), 2);
    ASSERT_EQ(row.GetColumns().size(), 3u);
    EXPECT_EQ(row.GetColumns()[0].GetName(), "b");
    EXPECT_EQ(row.GetColumns()[1].GetName(), "a");
    // Index 2 is the second "b" with value 2; the first "b" is still at index 0, so the later one
    // did not overwrite it.
    EXPECT_EQ(row.GetColumns()[2].GetValue().AsInteger(), 2);
}

TEST(QbxRowValuesTest, PrimaryKeyColumnIndexIsChecked) {
    PrimaryKey key;
    EXPECT_EQ(ClientErrorOf([&] { key.GetColumn(0); }), "out of range of PrimaryKey");
    key.AddPrimaryKeyColumn("a", PrimaryKeyValue(1));
    EXPECT_EQ(key.GetColumn(0).GetName(), "a");
    EXPECT_EQ(ClientErrorOf([&] { key.GetColumn(1); }), "out of range of PrimaryKey");
    // The largest index catches a bounds check that adds to the index: max + 1 wraps to 0 and
    // would pass as in range.
    EXPECT_EQ(ClientErrorOf([&] { key.GetColumn(std::numeric_limits<uint64_t>::max()); }),
              "out of range of PrimaryKey");
    // GetColumn on a non-const key gives access to the stored column, so the marker set here is
    // seen by the next GetColumn.
    key.GetColumn(0).SetValue(PrimaryKeyValue(InfMax()));
    EXPECT_TRUE(key.GetColumn(0).GetValue().IsInfMax());
}

TEST(QbxRowValuesTest, TimeRangeIncludesItsMinimumAndExcludesItsMaximum) {
    const TimeRange range(10, 20);
    EXPECT_TRUE(range.WithinTimeRange(10));
    EXPECT_TRUE(range.WithinTimeRange(19));
    EXPECT_FALSE(range.WithinTimeRange(20));
    EXPECT_FALSE(range.WithinTimeRange(9));
    // With equal ends the range holds nothing: 5 reaches the minimum but is not below the maximum.
    EXPECT_FALSE(TimeRange(5, 5).WithinTimeRange(5));
}

TEST(QbxRowValuesTest, TextFormsOfValues) {
    struct Case {
        std::string text, expected;
    };
    // Doubles show six significant digits, and ".0" is added when the text has no point: 100.0
    // gives "100" and then "100.0", while 1234567.0 gives "1.23457e+06", which already has one.
    // Blob bytes become two upper-case hex digits each, so 0A FF reads b"0AFF". Null gives empty
    // text, unlike the empty string, which gives two quotes.
    for (const Case& c : std::vector<Case>{
             {ToString(ColumnValue("a\"b")), "\"a\\\"b\""},
             {ToString(ColumnValue("\\")), "\"\\\""},
             {ToString(ColumnValue("")), "\"\""},
             {ToString(ColumnValue(std::numeric_limits<int64_t>::min())), "-9223372036854775808"},
             {ToString(ColumnValue(std::numeric_limits<int64_t>::max())), "9223372036854775807"},
             {ToString(ColumnValue(int64_t{0})), "0"},
             {ToString(ColumnValue(Blob(std::string("\x0A\xFF", 2)))), "b\"0AFF\""},
             {ToString(ColumnValue(Blob())), "b\"\""},
             {ToString(ColumnValue(true)), "true"},
             {ToString(ColumnValue(false)), "false"},
             {ToString(ColumnValue(column_value_details::Null())), ""},
             {ToString(1.0), "1.0"},
             {ToString(2.5), "2.5"},
             {ToString(0.1), "0.1"},
             {ToString(100.0), "100.0"},
             {ToString(1234567.0), "1.23457e+06"},
             {ToString(1e21), "1e+21.0"},
             {ToString(1e-05), "1e-05.0"},
             {ToString(-0.0), "-0.0"},
             {ToString(std::numeric_limits<double>::infinity()), "inf.0"},
             {ToString(PrimaryKeyValue(int64_t{-42})), "-42"},
             {ToString(PrimaryKeyValue(InfMin())), "-inf"},
             {ToString(PrimaryKeyValue(InfMax())), "+inf"},
         }) {
        EXPECT_EQ(c.text, c.expected);
    }
}

TEST(QbxRowValuesTest, TextFormOfKeysAppendsAndUnrenderableValuesFail) {
    PrimaryKey key;
    EXPECT_EQ(ToString(key), "{}");
    key.AddPrimaryKeyColumn("pk", PrimaryKeyValue(InfMin()));
    EXPECT_EQ(ToString(key), "{\"pk\":-inf}");
    key.AddPrimaryKeyColumn("s", PrimaryKeyValue("v"));
    key.AddPrimaryKeyColumn("b", PrimaryKeyValue(Blob("\x01")));
    std::string out = "prefix";
    // The functor appends to the string it is given, so text already there must survive;
    // ToString(key) above starts from nothing.
    impl::ToStringImpl<PrimaryKey>()(out, key);
    EXPECT_EQ(out, "prefix{\"pk\":-inf,\"s\":\"v\",\"b\":b\"01\"}");

    PrimaryKey placeholder;
    placeholder.AddPrimaryKeyColumn("id", PrimaryKeyValue(AutoIncrement()));
    // InfMin and InfMax have a text form, but the auto-increment marker has none, so rendering a
    // key that contains it throws.
    EXPECT_EQ(ClientErrorOf([&] { ToString(placeholder); }), kMarkerMessage);
    EXPECT_EQ(ClientErrorOf([] { ToString(ColumnValue()); }), "Column value is not set.");
}
