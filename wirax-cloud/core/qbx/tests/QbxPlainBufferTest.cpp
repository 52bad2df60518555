// The byte vectors below were worked out from the format's description by a separate
// script (bit-by-bit CRC-8, little-endian fields), not from this codec's tables.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "wirax-cloud/core/qbx/coreimpl/plain_buffer_builder.h"
#include "wirax-cloud/core/qbx/coreimpl/plain_buffer_coded_stream.h"
#include "wirax-cloud/core/qbx/coreimpl/plain_buffer_crc8.h"
#include "wirax-cloud/core/qbx/tests/QbxTestSupport.h"

using namespace tavlon::lorvane;
using qbxtest::ClientErrorOf;

namespace {

// Turns hex text into raw bytes by collecting two digits at a time: "4C" gives 4, then 4 * 16 + 12
// = 76. Spaces are skipped wherever they stand. Input must use upper-case digits, and an even
// number of them, because a digit left over at the end is never pushed.
std::string Bytes(const std::string& hex) {
    std::string out;
    unsigned value = 0;
    int digits = 0;
    for (char c : hex) {
        if (c == ' ') {
            continue;
        }
        value =
            value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'A' + 10);
        if (++digits == 2) {
            out.push_back(static_cast<char>(value));
            value = 0;
            digits = 0;
        }
    }
    return out;
}

// The inverse of Bytes: upper-case digits with one space between bytes. Its output is compared as
// text with the constants below, so they must keep exactly this spacing and case.
std::string SpacedHex(const std::string& bytes) {
    static const char* const kDigits = "0123456789ABCDEF";
    std::string out;
    // Iterating as unsigned char keeps c >> 4 within 0 to 15; a negative char would index in front
    // of kDigits.
    for (unsigned char c : bytes) {
        if (!out.empty()) {
            out.push_back(' ');
        }
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 0x0F]);
    }
    return out;
}

// CRC-8 (polynomial 0x07) computed bit by bit, as a reference for the table-driven one.
uint8_t BitwiseCrc8(uint8_t crc, const std::string& bytes) {
    // The incoming crc is the running value, so a checksum can be continued from any start and not
    // only from 0.
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            // The cast drops the bit shifted out at the top. For crc 0x80 the shift gives 0x100,
            // the XOR gives 0x107, and 0x07 remains.
            crc = (crc & 0x80) != 0 ? static_cast<uint8_t>((crc << 1) ^ 0x07) : static_cast<uint8_t>(crc << 1);
        }
    }
    return crc;
}

// Decodes the first row of a complete buffer, header included. The coded stream works through a
// pointer to the input stream, so the input stream has to be declared first and outlive it. The
// row comes back as a shared_ptr, and callers go on using it after both streams are gone.
std::shared_ptr<Row> ReadOneRow(const std::string& bytes) {
    PlainBufferInputStream input(bytes);
    PlainBufferCodedInputStream coded(&input);
    return coded.ReadRow();
}

// Same setup as ReadOneRow, but ReadRows continues to the end of the buffer and returns an empty
// vector where ReadRow would throw because no row follows the header.
std::vector<std::shared_ptr<Row>> ReadAllRows(const std::string& bytes) {
    PlainBufferInputStream input(bytes);
    PlainBufferCodedInputStream coded(&input);
    return coded.ReadRows();
}

// Builds a key of one column, enough for nearly all tests here; the one key with several columns
// is put together by hand.
PrimaryKey Key(const std::string& name, const PrimaryKeyValue& value) {
    PrimaryKey key;
    key.AddPrimaryKeyColumn(name, value);
    return key;
}

// Expected both for the bare key "pk" = 1 and for a put with that key and no columns, since the
// two serialise identically.
const char* const kIntKeyRow =
    "75 00 00 00 01 03 04 02 00 00 00 70 6B 05 09 00 00 00 00 01 00 00 00 00 00 00 00 0A 4C 09 A7";
// The serialised form of PutChange(). The reading tests also rely on its cell order and on the
// position of its boolean cell, so any change to PutChange() must be carried over here and to
// those tests.
const char* const kPutRow =
    "75 00 00 00 01 03 04 02 00 00 00 69 64 05 06 00 00 00 03 01 00 00 00 61 0A 91 02 03 04 01 00 00 00 63 05 06 00 "
    "00 00 03 01 00 00 00 76 07 05 00 00 00 00 00 00 00 0A F9 03 04 01 00 00 00 66 05 02 00 00 00 02 01 0A 95 03 04 "
    "01 00 00 00 6E 05 09 00 00 00 00 FE FF FF FF FF FF FF FF 0A 9F 03 04 01 00 00 00 78 05 09 00 00 00 01 00 00 00 "
    "00 00 00 00 80 0A 4E 03 04 01 00 00 00 62 05 07 00 00 00 07 02 00 00 00 00 FF 0A 26 09 69";
// The serialised form of UpdateChange(). It serves as a writing vector, and as the input that the
// reader is expected to reject with a checksum mismatch.
const char* const kUpdateRow =
    "75 00 00 00 01 03 04 01 00 00 00 6B 05 06 00 00 00 07 01 00 00 00 01 0A D2 02 03 04 01 00 00 00 64 06 01 0A A6 "
    "03 04 01 00 00 00 6F 06 03 07 07 00 00 00 00 00 00 00 0A 52 03 04 01 00 00 00 69 05 09 00 00 00 00 05 00 00 00 "
    "00 00 00 00 06 04 0A 5D 03 04 01 00 00 00 70 05 05 00 00 00 03 00 00 00 00 07 09 00 00 00 00 00 00 00 0A 51 09 "
    "92";
// A delete of the row whose key "k" is -1. Unlike the put rows it carries a delete marker, which
// the reader consumes without exposing it on the row.
const char* const kDeleteRow =
    "75 00 00 00 01 03 04 01 00 00 00 6B 05 09 00 00 00 00 FF FF FF FF FF FF FF FF 0A 43 08 09 63";
// A key whose three columns hold InfMin, InfMax and AutoIncrement. The writer accepts these, but
// the reader refuses them as primary key types, so this vector never decodes as a whole.
const char* const kMarkerKey =
    "75 00 00 00 01 03 04 01 00 00 00 61 05 01 00 00 00 09 0A DF 03 04 01 00 00 00 62 05 01 00 00 00 0A 0A E9 03 04 "
    "01 00 00 00 63 05 01 00 00 00 0B 0A FB 09 68";

// One column for each of the string, boolean, integer, double and binary types. Only the first has
// a timestamp, so cells with and without one are both covered. The order of the calls is the order
// of the cells in kPutRow.
RowPutChange PutChange() {
    RowPutChange change("t", Key("id", PrimaryKeyValue("a")));
    change.AddColumn("c", ColumnValue("v"), 5);
    change.AddColumn("f", ColumnValue(true));
    change.AddColumn("n", ColumnValue(int64_t{-2}));
    // Negative zero differs from zero in the sign bit alone, which shows whether the double's bits
    // are written unchanged.
    change.AddColumn("x", ColumnValue(-0.0));
    // The explicit length 2 is needed because the data starts with a zero byte; built from the
    // literal alone, the string would be empty.
    change.AddColumn("b", ColumnValue(Blob(std::string("\x00\xFF", 2))));
    return change;
}

// Covers a delete with and without a timestamp, an increment, and a plain put with a timestamp.
// The cell for "o" carries both a timestamp and an operation, the combination that does not read
// back.
RowUpdateChange UpdateChange() {
    RowUpdateChange change("t", Key("k", PrimaryKeyValue(Blob("\x01"))));
    change.DeleteColumns("d");
    change.DeleteColumn("o", 7);
    change.increment("i", 5);
    change.PutColumn("p", ColumnValue(""), 9);
    return change;
}

}  // namespace

TEST(QbxPlainBufferTest, Crc8MatchesTheCheckValuesAndABitwiseReference) {
    // Fixed check values come first, so a mistake shared by the table and the bitwise reference
    // would still show.
    EXPECT_EQ(PlainBufferCrc8::CrcString(0, "123456789"), 0xF4);
    EXPECT_EQ(PlainBufferCrc8::CrcString(0, "abc"), 0x5F);
    // An empty string must return the start value untouched, which lets checksums be chained over
    // empty names and values.
    EXPECT_EQ(PlainBufferCrc8::CrcString(0x3C, ""), 0x3C);
    // Steps of 17 give the 16 start values 0x00, 0x11 up to 0xFF, so 16 * 256 = 4096 pairs are
    // checked. Both counters are unsigned rather than uint8_t, which would wrap to 0 and never
    // reach 256.
    for (unsigned start = 0; start < 256; start += 17) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            ASSERT_EQ(PlainBufferCrc8::CrcInt8(static_cast<uint8_t>(start), static_cast<uint8_t>(byte)),
                      BitwiseCrc8(static_cast<uint8_t>(start), std::string(1, static_cast<char>(byte))));
        }
    }
    // Integers fold their bytes from the least significant up.
    EXPECT_EQ(PlainBufferCrc8::CrcInt32(7, 0x04030201), BitwiseCrc8(7, Bytes("01 02 03 04")));
    // A negative integer has to fold as its four two's complement bytes, not as a sign-extended or
    // wider value.
    EXPECT_EQ(PlainBufferCrc8::CrcInt32(0, -1), BitwiseCrc8(0, Bytes("FF FF FF FF")));
    EXPECT_EQ(PlainBufferCrc8::CrcInt64(9, 0x0807060504030201), BitwiseCrc8(9, Bytes("01 02 03 04 05 06 07 08")));
}

TEST(QbxPlainBufferTest, SerialisesKeysAndRowChangesToTheKnownBytes) {
    struct Case {
        const char* name;
        // Held as a callable so that the work happens in the loop. Some of the lambdas capture the
        // locals above by reference, which is fine as the table lives no longer than they do.
        std::function<std::string()> serialise;
        // Worked out separately from the bytes, because the builder's size functions must agree
        // with what is really written. ComputePrimaryKeySize counts the key section only, hence
        // the 6 added in the key cases: the integer key is 25 + 6 = 31 bytes long. For the special
        // values it returns 49, and 49 + 6 - 3 = 52 is the real length.
        int64_t computedSize;
        std::string expected;
    };
    PrimaryKey markers;
    markers.AddPrimaryKeyColumn("a", PrimaryKeyValue(InfMin()));
    markers.AddPrimaryKeyColumn("b", PrimaryKeyValue(InfMax()));
    markers.AddPrimaryKeyColumn("c", PrimaryKeyValue(AutoIncrement()));
    // Named here rather than built inside the table because the same change is both sized and
    // serialised.
    RowPutChange keyOnly("t", Key("pk", PrimaryKeyValue(1)));
    RowDeleteChange deletion("t", Key("k", PrimaryKeyValue(-1)));
    for (const Case& c : std::vector<Case>{
             {"empty key", [] { return PlainBufferBuilder::SerializePrimaryKey(PrimaryKey()); }, 7,
              "75 00 00 00 01 09 00"},
             {"integer key", [] { return PlainBufferBuilder::SerializePrimaryKey(Key("pk", PrimaryKeyValue(1))); },
              PlainBufferBuilder::ComputePrimaryKeySize(Key("pk", PrimaryKeyValue(1))) + 6, kIntKeyRow},
             // A put without attribute columns writes no TAG_ROW_DATA.
             {"put without columns", [&] { return PlainBufferBuilder::SerializeForRow(keyOnly); },
              PlainBufferBuilder::ComputeRowSize(keyOnly), kIntKeyRow},
             {"put", [] { return PlainBufferBuilder::SerializeForRow(PutChange()); },
              PlainBufferBuilder::ComputeRowSize(PutChange()), kPutRow},
             {"update", [] { return PlainBufferBuilder::SerializeForRow(UpdateChange()); },
              PlainBufferBuilder::ComputeRowSize(UpdateChange()), kUpdateRow},
             {"delete", [&] { return PlainBufferBuilder::SerializeForRow(deletion); },
              PlainBufferBuilder::ComputeRowSize(deletion), kDeleteRow},
             // Sized one byte more per special key value.
             {"special key values", [&] { return PlainBufferBuilder::SerializePrimaryKey(markers); },
              PlainBufferBuilder::ComputePrimaryKeySize(markers) + 6 - 3, kMarkerKey},
         }) {
        // Serialised once, so the byte comparison and the length comparison look at the same
        // result.
        const std::string bytes = c.serialise();
        EXPECT_EQ(SpacedHex(bytes), c.expected) << c.name;
        EXPECT_EQ(static_cast<int64_t>(bytes.size()), c.computedSize) << c.name;
    }
}

// A value serialised alone has no header, tags or checksum. It starts with its type byte; integers
// and doubles follow as eight little-endian bytes, booleans as one, and strings and blobs after a
// four-byte length. So 258 = 0x0102 is written as 02 01 and six zero bytes, and a 32-bit -1 is
// widened to eight FF bytes.
TEST(QbxPlainBufferTest, StandaloneValuesCarryTypeAndPayloadOnly) {
    struct Case {
        // Raw bytes, already serialised while the table is being built; an exception there would
        // end the test before the first comparison.
        std::string bytes, expected;
    };
    for (const Case& c : std::vector<Case>{
             {PlainBufferBuilder::SerializePrimaryKeyValue(PrimaryKeyValue(InfMin())), "09"},
             {PlainBufferBuilder::SerializePrimaryKeyValue(PrimaryKeyValue(InfMax())), "0A"},
             {PlainBufferBuilder::SerializePrimaryKeyValue(PrimaryKeyValue(AutoIncrement())), "0B"},
             {PlainBufferBuilder::SerializePrimaryKeyValue(PrimaryKeyValue(int64_t{258})),
              "00 02 01 00 00 00 00 00 00"},
             {PlainBufferBuilder::SerializePrimaryKeyValue(PrimaryKeyValue("ab")), "03 02 00 00 00 61 62"},
             {PlainBufferBuilder::SerializePrimaryKeyValue(PrimaryKeyValue(Blob())), "07 00 00 00 00"},
             {PlainBufferBuilder::SerializeColumnValue(ColumnValue(true)), "02 01"},
             {PlainBufferBuilder::SerializeColumnValue(ColumnValue(false)), "02 00"},
             {PlainBufferBuilder::SerializeColumnValue(ColumnValue(1.0)), "01 00 00 00 00 00 00 F0 3F"},
             {PlainBufferBuilder::SerializeColumnValue(ColumnValue(int32_t{-1})), "00 FF FF FF FF FF FF FF FF"},
             {PlainBufferBuilder::SerializeColumnValue(ColumnValue("")), "03 00 00 00 00"},
             {PlainBufferBuilder::SerializeColumnValue(ColumnValue(Blob("z"))), "07 01 00 00 00 7A"},
         }) {
        EXPECT_EQ(SpacedHex(c.bytes), c.expected);
    }
}

TEST(QbxPlainBufferTest, WritingRefusesWhatTheFormatCannotHold) {
    RowPutChange noValue("t", Key("k", PrimaryKeyValue(1)));
    // A column with a name but no value at all, which is a different state from the explicit null
    // added to the other change below.
    noValue.AddColumn(Column("c"));
    // Sizing accepts the column without a value even though serialising it is refused later. The
    // sum is the key section, 6 bytes around it, 1 byte that opens the attribute section, and the
    // column itself.
    EXPECT_EQ(PlainBufferBuilder::ComputeRowSize(noValue), PlainBufferBuilder::ComputePrimaryKeySize(Key("k", 1)) + 6 +
                                                               1 + PlainBufferBuilder::ComputeColumnSize(Column("c")));
    RowPutChange null("t", Key("k", PrimaryKeyValue(1)));
    // An explicit null has a type, but one the writer does not support, so here even
    // ComputeColumnValueSize throws.
    null.AddColumn("c", ColumnValue(column_value_details::Null()));
    // Lets the cases call the coded stream directly, without the checks the builder makes first.
    // With 64 bytes of room, an error there comes from the refused argument and not from a full
    // buffer.
    PlainBufferOutputStream output(64);
    PlainBufferCodedOutputStream coded(&output);
    uint8_t crc = 0;
    struct Case {
        std::function<void()> call;
        // Compared in full, so rewording an exception message in the codec breaks these cases.
        std::string message;
    };
    for (const Case& c : std::vector<Case>{
             {[&] { PlainBufferBuilder::SerializeForRow(noValue); }, "ColumnValue is not set."},
             {[&] { PlainBufferBuilder::SerializeForRow(null); }, "Unsupported column type: UNKNOWN_TYPE(5)"},
             {[&] { PlainBufferBuilder::ComputeColumnValueSize(ColumnValue(column_value_details::Null())); },
              "Unsupported column type: UNKNOWN_TYPE(5)"},
             {[&] { coded.WriteColumnValue(ColumnValue(column_value_details::Null()), crc); },
              "Unsupported column type: UNKNOWN_TYPE(5)"},
             {[&] { PlainBufferBuilder::SerializeColumnValue(ColumnValue()); }, "Column value is not set."},
             {[&] {
                  // Two columns against one update type: the lists are matched by position and
                  // must have equal length.
                  coded.WriteColumns({Column("a"), Column("b")}, {RowUpdateChange::DELETE_ALL}, crc);
              },
              "Bug: the size of columns is not equal to that of update types."},
             {[&] { coded.WriteColumn(Column("a"), static_cast<RowUpdateChange::UpdateType>(9), crc); },
              "Unsupported update type: 9"},
             {[] { PlainBufferOutputStream(0); }, "The capacity of output stream is out of range."},
             {[] { PlainBufferOutputStream(67108865); }, "The capacity of output stream is out of range."},
             {[] { PlainBufferOutputStream(-1); }, "The capacity of output stream is out of range."},
             {[] { PlainBufferCodedOutputStream(nullptr); }, "The PlainBufferOutputStream is null."},
             {[] { PlainBufferCodedInputStream(nullptr); }, "Bug: PlainBufferInputStream is null."},
             // A key longer than the format's limit is refused before anything is written.
             {[] { PlainBufferBuilder::SerializePrimaryKey(Key(std::string(67108864, 'k'), PrimaryKeyValue(1))); },
              "The capacity of output stream is out of range."},
         }) {
        EXPECT_EQ(ClientErrorOf(c.call), c.message);
    }
    // 67108864 is 64 * 1024 * 1024 and the largest capacity allowed; one more is refused in the
    // table above.
    EXPECT_NO_THROW(PlainBufferOutputStream(67108864));
    // Five bytes hold one 32-bit integer and leave a single byte free. The next integer and the
    // two-byte string must both fail, yet the last byte has to stay usable, so a refused write may
    // not consume any space.
    PlainBufferOutputStream small(5);
    small.WriteRawLittleEndian32(1);
    EXPECT_EQ(ClientErrorOf([&] { small.WriteRawLittleEndian32(1); }), "The buffer is full.");
    EXPECT_EQ(ClientErrorOf([&] { small.WriteBytes("ab"); }), "The buffer is full.");
    small.WriteRawByte(1);
    EXPECT_EQ(ClientErrorOf([&] { small.WriteRawByte(1); }), "The buffer is full.");
    // Exactly 4 + 1 bytes: none of the three refused writes left a partial result behind.
    EXPECT_EQ(small.GetBuffer().size(), 5u);
}

// Reads the fixed vectors and not freshly serialised rows, so an error made alike by writer and
// reader cannot hide.
TEST(QbxPlainBufferTest, ReadsRowsBackWithEveryCell) {
    const std::shared_ptr<Row> put = ReadOneRow(Bytes(kPutRow));
    // ASSERT rather than EXPECT, since the lines below index into the key and must not run when it
    // is empty.
    ASSERT_EQ(put->GetPrimaryKey().GetPrimaryKeyColumnsSize(), 1u);
    EXPECT_EQ(put->GetPrimaryKey().GetColumn(0).GetName(), "id");
    EXPECT_EQ(put->GetPrimaryKey().GetColumn(0).GetValue().AsString(), "a");
    // A reference into the row, so put has to stay alive while the columns are used.
    const std::vector<Column>& columns = put->GetColumns();
    ASSERT_EQ(columns.size(), 5u);
    EXPECT_EQ(columns[0].GetValue().AsString(), "v");
    EXPECT_EQ(columns[0].GetTimestamp(), 5);
    EXPECT_TRUE(columns[1].GetValue().AsBoolean());
    EXPECT_FALSE(columns[1].HasTimestamp());
    EXPECT_EQ(columns[2].GetValue().AsInteger(), -2);
    // Compared as bits because -0.0 == 0.0 is true, and a lost sign would pass an ordinary
    // comparison.
    EXPECT_EQ(std::bit_cast<uint64_t>(columns[3].GetValue().AsDouble()), std::bit_cast<uint64_t>(-0.0));
    EXPECT_EQ(columns[4].GetValue().AsBinary().GetValue(), std::string("\x00\xFF", 2));

    // A delete row reads back without its marker.
    const std::shared_ptr<Row> deleted = ReadOneRow(Bytes(kDeleteRow));
    EXPECT_EQ(deleted->GetPrimaryKey().GetColumn(0).GetValue().AsInteger(), -1);
    EXPECT_TRUE(deleted->GetColumns().empty());
    // A row of attribute cells only, and one with an empty data section.
    EXPECT_TRUE(ReadOneRow(Bytes("75 00 00 00 02 09 00"))->GetColumns().empty());
    // A null value (never written, only read).
    const std::shared_ptr<Row> null =
        ReadOneRow(Bytes("75 00 00 00 02 03 04 01 00 00 00 6E 05 01 00 00 00 06 0A 31 09 EC"));
    ASSERT_EQ(null->GetColumns().size(), 1u);
    EXPECT_EQ(null->GetColumns()[0].GetValue().GetType(), CT_NULL);
}

TEST(QbxPlainBufferTest, ValuesSurviveARoundTripBitForBit) {
    RowPutChange change("t", Key("k", PrimaryKeyValue(Blob(std::string("\x00\x01", 2)))));
    // A NaN with extra payload bits. It is compared through its bit pattern below, as a NaN is
    // unequal even to itself, and the pattern also shows that the payload is kept.
    const double nan = std::bit_cast<double>(uint64_t{0x7FF8000000000123});
    change.AddColumn("nan", ColumnValue(nan));
    change.AddColumn("min", ColumnValue(std::numeric_limits<int64_t>::min()));
    // Pairs an empty value with the largest timestamp, so neither a zero length nor an extreme
    // time may be taken for a missing field.
    change.AddColumn("empty", ColumnValue(""), std::numeric_limits<int64_t>::max());
    const std::shared_ptr<Row> row = ReadOneRow(PlainBufferBuilder::SerializeForRow(change));
    EXPECT_EQ(row->GetPrimaryKey().GetColumn(0).GetValue().AsBinary().GetValue(), std::string("\x00\x01", 2));
    ASSERT_EQ(row->GetColumns().size(), 3u);
    EXPECT_EQ(std::bit_cast<uint64_t>(row->GetColumns()[0].GetValue().AsDouble()), uint64_t{0x7FF8000000000123});
    EXPECT_EQ(row->GetColumns()[1].GetValue().AsInteger(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(row->GetColumns()[2].GetValue().AsString(), "");
    EXPECT_EQ(row->GetColumns()[2].GetTimestamp(), std::numeric_limits<int64_t>::max());
}

TEST(QbxPlainBufferTest, AnyNonZeroBooleanByteReadsAsTrue) {
    // The boolean cell "f" of the put row with its byte 01 replaced by 02: the checksum folds 1.
    std::string bytes = Bytes(kPutRow);
    // Begins with the cell's name byte so that the search lands on the "f" cell and not on some
    // other boolean-like run of bytes.
    const std::string cell = Bytes("66 05 02 00 00 00 02 01");
    const size_t at = bytes.find(cell);
    // Without a match, at would be npos and the write below would go to a wrong index.
    ASSERT_NE(at, std::string::npos);
    // The last of the pattern's eight bytes, at + 7, is the boolean itself. The stored checksum is
    // left as it was and still has to match.
    bytes[at + cell.size() - 1] = 0x02;
    EXPECT_TRUE(ReadOneRow(bytes)->GetColumns()[1].GetValue().AsBoolean());
}

TEST(QbxPlainBufferTest, AnUpdateCellWithTimestampAndOperationFailsItsOwnReadBack) {
    // The writer folds the timestamp before the operation byte, the reader in wire order.
    EXPECT_EQ(ClientErrorOf([] { ReadOneRow(Bytes(kUpdateRow)); }), "Checksum mismatch.");
    // The same delete and increment without any timestamp. With only an operation byte to fold,
    // both sides reach the same checksum and the row decodes.
    RowUpdateChange withoutTimestamps("t", Key("k", PrimaryKeyValue(1)));
    withoutTimestamps.DeleteColumns("d");
    withoutTimestamps.increment("i", 5);
    const std::shared_ptr<Row> row = ReadOneRow(PlainBufferBuilder::SerializeForRow(withoutTimestamps));
    ASSERT_EQ(row->GetColumns().size(), 2u);
    // A column delete has no value to carry, so the cell comes back with its name only.
    EXPECT_FALSE(row->GetColumns()[0].HasValue());
    EXPECT_EQ(row->GetColumns()[1].GetValue().AsInteger(), 5);
}

TEST(QbxPlainBufferTest, ReadRowsStopsAtTheEndAndIgnoresOneTrailingByte) {
    // The same four bytes make ReadRow throw: a header without rows is a valid empty list, but not
    // a valid single row.
    EXPECT_TRUE(ReadAllRows(Bytes("75 00 00 00")).empty());
    // One byte after the header is ignored even when it is a tag that could open a row.
    EXPECT_TRUE(ReadAllRows(Bytes("75 00 00 00 01")).empty());
    // Drops the four-byte header, because a buffer has one header in front of all its rows, not
    // one for each row.
    const std::string intRow = Bytes(kIntKeyRow).substr(4);
    const std::string deleteRow = Bytes(kDeleteRow).substr(4);
    // The first row has no delete marker and the second has one, so the loop must find where each
    // ends before it meets the stray last byte.
    const std::vector<std::shared_ptr<Row>> rows = ReadAllRows(Bytes("75 00 00 00") + intRow + deleteRow + "\x07");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->GetPrimaryKey().GetColumn(0).GetName(), "pk");
    EXPECT_EQ(rows[1]->GetPrimaryKey().GetColumn(0).GetValue().AsInteger(), -1);
    // Bytes after the one row ReadRow asks for are left unread.
    EXPECT_EQ(ReadOneRow(Bytes(kIntKeyRow) + "junk")->GetPrimaryKey().GetPrimaryKeyColumnsSize(), 1u);
}

TEST(QbxPlainBufferTest, ShortForeignAndHostileBuffersFailCleanly) {
    // A key cell that is complete up to its name "a", so each case can go straight to the value.
    // The trailing space only keeps the joined text readable, as Bytes skips it.
    const std::string keyCell = "75 00 00 00 01 03 04 01 00 00 00 61 ";
    struct Case {
        // Here bytes is hex text that goes through Bytes first, which also lets a failing case
        // print it as it is.
        std::string bytes, message;
    };
    // Where a tag is expected, the end of the buffer reads as tag 0, while a missing plain byte is
    // an EOF error. Tags and types are signed, so FF is reported as -1. Lengths that are negative,
    // huge or just one too long all end in the same EOF error. The last three cases vary the
    // integer key row: a wrong cell checksum, a wrong row checksum with its differently worded
    // message, and no row checksum.
    for (const Case& c : std::vector<Case>{
             {"", "Read raw byte encountered EOF."},
             {"75 00 00", "Read raw byte encountered EOF."},
             {"76 00 00 00 01 09 00", "Invalid header from plain buffer."},
             {"3C 3F 78 6D 6C 20", "Invalid header from plain buffer."},
             {"75 00 00 00", "Expect TAG_ROW_PK or TAG_ROW_DATA but it was UNKNOWN_TAG(0)"},
             {"75 00 00 00 05", "Expect TAG_ROW_PK or TAG_ROW_DATA but it was TAG_CELL_VALUE"},
             {"75 00 00 00 FF", "Expect TAG_ROW_PK or TAG_ROW_DATA but it was UNKNOWN_TAG(-1)"},
             {"75 00 00 00 01", "Expect TAG_ROW_CHECKSUM but it was UNKNOWN_TAG(0)"},
             {"75 00 00 00 01 09", "Read raw byte encountered EOF."},
             {"75 00 00 00 01 09 01", "Checksum is mismatch."},
             {"75 00 00 00 01 03 05", "Expect TAG_CELL_NAME but it was TAG_CELL_VALUE"},
             {"75 00 00 00 01 03 04 FF FF FF 7F", "Read UTF string encountered EOF."},
             {"75 00 00 00 01 03 04 FF FF FF FF 61", "Read UTF string encountered EOF."},
             {"75 00 00 00 01 03 04 02 00 00 00 61", "Read UTF string encountered EOF."},
             {"75 00 00 00 01 03 04 01 00", "Read raw byte encountered EOF."},
             {keyCell + "0A 00", "Expect TAG_CELL_VALUE E but it was TAG_CELL_CHECKSUM"},
             {keyCell + "05 01 00 00 00 09 0A 00", "Unsupported primary key type: VT_INF_MIN"},
             {keyCell + "05 01 00 00 00 01", "Unsupported primary key type: VT_DOUBLE"},
             {keyCell + "05 06 00 00 00 03 05 00 00 00 62", "Read UTF string encountered EOF."},
             {keyCell + "05 06 00 00 00 07 00 00 00 80", "Read bytes encountered EOF."},
             {keyCell + "05 06 00 00 00 07 10 00 00 00 62", "Read bytes encountered EOF."},
             {keyCell + "05 09 00 00 00 00 01 00", "Read raw byte encountered EOF."},
             {keyCell + "05 09 00 00", "Read raw byte encountered EOF."},
             {keyCell + "05 09 00 00 00 00 01 00 00 00 00 00 00 00 09 00",
              "Expect TAG_CELL_CHECKSUM but it was TAG_ROW_CHECKSUM"},
             {keyCell + "05 09 00 00 00 00 01 00 00 00 00 00 00 00 0A", "Read raw byte encountered EOF."},
             {"75 00 00 00 02 03 04 01 00 00 00 61 05 01 00 00 00 04 0A 00",
              "Unsupported column type: UNKNOWN_TYPE(4)"},
             {"75 00 00 00 02 03 04 01 00 00 00 61 05 01 00 00 00 FF 0A 00",
              "Unsupported column type: UNKNOWN_TYPE(-1)"},
             {"75 00 00 00 02 03 04 01 00 00 00 61 05 01 00 00 00 0B 0A 00",
              "Unsupported column type: UNKNOWN_TYPE(11)"},
             {"75 00 00 00 02 03 04 01 00 00 00 61 05 02 00 00 00 02", "Read raw byte encountered EOF."},
             {"75 00 00 00 02 03 04 01 00 00 00 61 07 01 02", "Read raw byte encountered EOF."},
             {"75 00 00 00 02 03 04 01 00 00 00 61 06", "Read raw byte encountered EOF."},
             {"75 00 00 00 02 03 04 01 00 00 00 61 09 00", "Expect TAG_CELL_CHECKSUM but it was TAG_ROW_CHECKSUM"},
             {"75 00 00 00 01 03 04 02 00 00 00 70 6B 05 09 00 00 00 00 01 00 00 00 00 00 00 00 0A 4D 09 A7",
              "Checksum mismatch."},
             {"75 00 00 00 01 03 04 02 00 00 00 70 6B 05 09 00 00 00 00 01 00 00 00 00 00 00 00 0A 4C 09 A8",
              "Checksum is mismatch."},
             {"75 00 00 00 01 03 04 02 00 00 00 70 6B 05 09 00 00 00 00 01 00 00 00 00 00 00 00 0A 4C",
              "Expect TAG_ROW_CHECKSUM but it was UNKNOWN_TAG(0)"},
         }) {
        // The parsed buffer is a temporary that lasts until ReadOneRow returns, which is as long
        // as its streams need it.
        EXPECT_EQ(ClientErrorOf([&] { ReadOneRow(Bytes(c.bytes)); }), c.message) << c.bytes;
    }
}

TEST(QbxPlainBufferTest, EveryTruncationAndEveryFlippedByteOfARowFailsOrDecodesWithoutOverrun) {
    // Run under the sanitizer build, this also shows that no read leaves the buffer.
    for (const char* vector : {kPutRow, kDeleteRow, kMarkerKey}) {
        const std::string whole = Bytes(vector);
        // Stops before the full length, so each prefix lacks at least its last byte and has to
        // throw.
        for (size_t length = 0; length < whole.size(); ++length) {
            // Copied into a buffer of exactly that size, so an overrun touches foreign memory.
            const std::string prefix = whole.substr(0, length);
            const std::string message = ClientErrorOf([&] { ReadOneRow(prefix); });
            // ClientErrorOf returns this text when nothing was thrown; which error a given prefix
            // causes is left open.
            EXPECT_NE(message, "<no exception>") << "length " << length;
        }
        for (size_t at = 0; at < whole.size(); ++at) {
            // Flips the lowest bit, the highest bit, and then the whole byte, which reaches small
            // changes, sign changes and complete replacements.
            for (int flip : {0x01, 0x80, 0xFF}) {
                // A fresh copy each time, so exactly one byte differs from the valid row.
                std::string damaged = whole;
                damaged[at] = static_cast<char>(damaged[at] ^ flip);
                try {
                    // No result is asserted because some damage still decodes: the boolean byte 01
                    // flipped to FE reads as true with a matching checksum. An exception of
                    // another type is not caught and fails the test.
                    ReadAllRows(damaged);
                } catch (const QBXClientException&) {
                }
            }
        }
    }
}
