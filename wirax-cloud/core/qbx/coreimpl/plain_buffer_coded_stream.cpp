/*
 * Turns keys, cells and rows into tagged bytes and back. The reader works one tag ahead: the
 * stream remembers the last tag read, the read methods test it to decide what comes next, and a
 * method that finishes a value, cell or row fetches the following tag before it returns. The
 * writer keeps no such state and emits tags, payloads and checksums in sequence. Checksums run
 * alongside: names and values fold into the cell's, and each finished cell's folds into the row's,
 * so a change to a fold on one side affects what the other accepts.
 */
#include "wirax-cloud/core/qbx/coreimpl/plain_buffer_coded_stream.h"

#include <bit>
#include <limits>

#include "wirax-cloud/core/qbx/coreimpl/plain_buffer_crc8.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_exception.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_helper.h"

namespace tavlon::lorvane {

namespace {

constexpr const char* kStringEof = "Read UTF string encountered EOF.";
constexpr const char* kBytesEof = "Read bytes encountered EOF.";

// Does not return, so the code after a failed tag test can rely on the tag being right. The
// message ends with the tag that was found.
[[noreturn]] void ThrowExpected(const char* what, int32_t tag) {
    throw QBXClientException(std::string(what) + " but it was " + QBXHelper::TagTypeToString(tag));
}

// A string or blob payload: its length, then the bytes.
uint8_t FoldSized(uint8_t crc, const std::string& bytes) {
    // The length is folded ahead of the bytes, so the checksum covers it as well. Cell names
    // differ: only their bytes are folded, not their length.
    crc = PlainBufferCrc8::CrcInt32(crc, static_cast<int32_t>(bytes.size()));
    return PlainBufferCrc8::CrcString(crc, bytes);
}

int32_t SizeAsLength(size_t size) {
    // The bound sits 5 below the 32-bit maximum because the value writers add 5 to the result for
    // the type byte and the inner length. The largest size let through, 2147483642, then gives
    // 2147483647 and does not overflow.
    if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max() - 5)) {
        throw QBXClientException("The buffer is full.");
    }
    return static_cast<int32_t>(size);
}

uint8_t CellOpOf(RowUpdateChange::UpdateType type) {
    switch (type) {
        case RowUpdateChange::DELETE:
            return CELL_OP_DELETE_ONE_VERSION;
        case RowUpdateChange::DELETE_ALL:
            return CELL_OP_DELETE_ALL_VERSIONS;
        case RowUpdateChange::INCREMENT:
            return CELL_OP_INCREMENT;
        // PUT has no operation byte, so it shares the exit with unknown values. WriteColumn asks
        // for an operation only when the type is not PUT.
        case RowUpdateChange::PUT:
            break;
    }
    throw QBXClientException("Unsupported update type: " + QBXHelper::Int64ToString(type));
}

}  // namespace

PlainBufferCodedInputStream::PlainBufferCodedInputStream(PlainBufferInputStream* input) : mInput(input) {
    if (input == nullptr) {
        throw QBXClientException("Bug: PlainBufferInputStream is null.");
    }
}

int32_t PlainBufferCodedInputStream::ReadTag() {
    // At the end of the buffer the last tag becomes 0, a value no PlainBufferTag has. Loops that
    // wait for TAG_CELL then stop, and checks for a required tag fail.
    if (mInput->IsAtEnd()) {
        mInput->SetLastTag(0);
        return 0;
    }
    // The byte is widened as a signed value, so 0xFF becomes -1 and matches no tag.
    const int32_t tag = static_cast<int8_t>(mInput->ReadRawByte());
    mInput->SetLastTag(tag);
    return tag;
}

// Needs the value tag to have been read already, and cellChecksum to hold the fold of the cell's
// name. On return the last tag is the one after the value. Infinite and auto-increment values,
// which the writer can emit, are refused here as unsupported types.
PrimaryKeyValue PlainBufferCodedInputStream::ReadPrimaryKeyValue(uint8_t& cellChecksum) {
    if (!CheckLastTagWas(TAG_CELL_VALUE)) {
        ThrowExpected("Expect TAG_CELL_VALUE", GetLastTag());
    }
    mInput->ReadRawLittleEndian32();  // the value's length prefix carries nothing the type does not
    const int8_t type = static_cast<int8_t>(mInput->ReadRawByte());
    uint8_t crc = cellChecksum;
    switch (type) {
        case VT_INTEGER: {
            const int64_t value = mInput->ReadRawLittleEndian64();
            crc = PlainBufferCrc8::CrcInt64(PlainBufferCrc8::CrcInt8(crc, type), value);
            cellChecksum = crc;
            ReadTag();
            return PrimaryKeyValue(value);
        }
        case VT_STRING:
        case VT_BLOB: {
            const int32_t length = mInput->ReadRawLittleEndian32();
            // Strings and blobs share one layout. The type decides only the message for a short
            // buffer and how the bytes are wrapped.
            const std::string bytes = mInput->ReadBytes(length, type == VT_STRING ? kStringEof : kBytesEof);
            cellChecksum = FoldSized(PlainBufferCrc8::CrcInt8(crc, type), bytes);
            ReadTag();
            return type == VT_STRING ? PrimaryKeyValue(bytes) : PrimaryKeyValue(Blob(bytes));
        }
        default:
            throw QBXClientException("Unsupported primary key type: " + QBXHelper::VariantTypeToString(type));
    }
}

ColumnValue PlainBufferCodedInputStream::ReadColumnValue(uint8_t& cellChecksum) {
    if (!CheckLastTagWas(TAG_CELL_VALUE)) {
        ThrowExpected("Expect TAG_CELL_VALUE", GetLastTag());
    }
    mInput->ReadRawLittleEndian32();
    const int8_t type = static_cast<int8_t>(mInput->ReadRawByte());
    // The type is folded ahead of the payload for all types. For VT_NULL, which has no payload, it
    // is the value's whole share of the checksum.
    uint8_t crc = PlainBufferCrc8::CrcInt8(cellChecksum, type);
    ColumnValue value;
    switch (type) {
        case VT_INTEGER: {
            const int64_t integer = mInput->ReadRawLittleEndian64();
            crc = PlainBufferCrc8::CrcInt64(crc, integer);
            value = ColumnValue(integer);
            break;
        }
        case VT_DOUBLE: {
            const int64_t bits = mInput->ReadRawLittleEndian64();
            crc = PlainBufferCrc8::CrcInt64(crc, bits);
            // The eight bytes are folded as an integer and then reinterpreted, not converted: the
            // bits 0x3FF0000000000000 become 1.0.
            value = ColumnValue(std::bit_cast<double>(bits));
            break;
        }
        case VT_BOOLEAN: {
            const bool flag = mInput->ReadRawByte() != 0;
            // Any non-zero byte reads as true and is folded as 1, the byte the writer emits for
            // true.
            crc = PlainBufferCrc8::CrcInt8(crc, flag ? 1 : 0);
            value = ColumnValue(flag);
            break;
        }
        case VT_STRING:
        case VT_BLOB: {
            const int32_t length = mInput->ReadRawLittleEndian32();
            const std::string bytes = mInput->ReadBytes(length, type == VT_STRING ? kStringEof : kBytesEof);
            crc = FoldSized(crc, bytes);
            value = type == VT_STRING ? ColumnValue(bytes) : ColumnValue(Blob(bytes));
            break;
        }
        case VT_NULL:
            value = ColumnValue(column_value_details::Null());
            break;
        default:
            throw QBXClientException("Unsupported column type: " + QBXHelper::VariantTypeToString(type));
    }
    cellChecksum = crc;
    ReadTag();
    return value;
}

// Needs TAG_CELL as the last tag and reads the name tag itself. Unlike the value and checksum
// readers it stops right after the name, so the caller must call ReadTag before testing what
// follows.
std::string PlainBufferCodedInputStream::ReadCellName(uint8_t& cellChecksum) {
    if (!CheckLastTagWas(TAG_CELL)) {
        ThrowExpected("Expect TAG_CELL", GetLastTag());
    }
    if (ReadTag() != TAG_CELL_NAME) {
        ThrowExpected("Expect TAG_CELL_NAME", GetLastTag());
    }
    const int32_t length = mInput->ReadRawLittleEndian32();
    std::string name = mInput->ReadBytes(length, kStringEof);
    cellChecksum = PlainBufferCrc8::CrcString(cellChecksum, name);
    return name;
}

// Compares the stored byte with the sum gathered over the cell, and only then folds that sum into
// the row's. The row checksum is therefore built from the cells' checksums in the order they are
// read, not from their contents directly. The tag fetched here tells the caller's loop whether
// another cell follows.
void PlainBufferCodedInputStream::ReadCellChecksum(uint8_t cellChecksum, uint8_t& rowChecksum) {
    if (!CheckLastTagWas(TAG_CELL_CHECKSUM)) {
        ThrowExpected("Expect TAG_CELL_CHECKSUM", GetLastTag());
    }
    if (mInput->ReadRawByte() != cellChecksum) {
        throw QBXClientException("Checksum mismatch.");
    }
    ReadTag();
    rowChecksum = PlainBufferCrc8::CrcInt8(rowChecksum, cellChecksum);
}

PrimaryKeyColumn PlainBufferCodedInputStream::ReadPrimaryKeyColumn(uint8_t& rowChecksum) {
    uint8_t cellChecksum = 0;
    std::string name = ReadCellName(cellChecksum);
    if (ReadTag() != TAG_CELL_VALUE) {
        // The message names the value tag with a trailing E, as the service's clients know it.
        ThrowExpected("Expect TAG_CELL_VALUE E", GetLastTag());
    }
    // A key cell must have a value, and nothing may stand between it and the checksum: an
    // operation or timestamp tag here makes ReadCellChecksum throw.
    PrimaryKeyValue value = ReadPrimaryKeyValue(cellChecksum);
    ReadCellChecksum(cellChecksum, rowChecksum);
    return PrimaryKeyColumn(name, value);
}

Column PlainBufferCodedInputStream::ReadColumn(uint8_t& rowChecksum) {
    uint8_t cellChecksum = 0;
    Column column(ReadCellName(cellChecksum));
    ReadTag();
    // Value, operation and timestamp may each be missing, but they are accepted only in this
    // order. If a value followed the timestamp, TAG_CELL_VALUE would be left as the last tag and
    // ReadCellChecksum would throw.
    if (CheckLastTagWas(TAG_CELL_VALUE)) {
        column.SetValue(ReadColumnValue(cellChecksum));
    }
    if (CheckLastTagWas(TAG_CELL_TYPE)) {
        // The operation byte counts towards the checksum but is not kept in the column.
        cellChecksum = PlainBufferCrc8::CrcInt8(cellChecksum, mInput->ReadRawByte());
        ReadTag();
    }
    if (CheckLastTagWas(TAG_CELL_TIMESTAMP)) {
        const int64_t timestamp = mInput->ReadRawLittleEndian64();
        column.SetTimestamp(timestamp);
        cellChecksum = PlainBufferCrc8::CrcInt64(cellChecksum, timestamp);
        ReadTag();
    }
    ReadCellChecksum(cellChecksum, rowChecksum);
    return column;
}

// Starts from a row tag that has already been read and finishes by fetching the tag after the row
// checksum, so that calls can follow one another directly.
std::shared_ptr<Row> PlainBufferCodedInputStream::ReadRowWithoutHeader() {
    auto row = std::make_shared<Row>();
    uint8_t rowChecksum = 0;
    // Either section may be left out, but a row must open with one of them, and a key section has
    // to come before the data.
    if (!CheckLastTagWas(TAG_ROW_PK) && !CheckLastTagWas(TAG_ROW_DATA)) {
        ThrowExpected("Expect TAG_ROW_PK or TAG_ROW_DATA", GetLastTag());
    }
    if (CheckLastTagWas(TAG_ROW_PK)) {
        ReadTag();
        while (CheckLastTagWas(TAG_CELL)) {
            row->AddPrimaryKeyColumn(ReadPrimaryKeyColumn(rowChecksum));
        }
    }
    if (CheckLastTagWas(TAG_ROW_DATA)) {
        ReadTag();
        while (CheckLastTagWas(TAG_CELL)) {
            row->AddColumn(ReadColumn(rowChecksum));
        }
    }
    // The marker affects only the checksum; the returned row does not show whether it was present.
    // Its absence is folded as 0, so the last step before the comparison is the same length either
    // way.
    if (CheckLastTagWas(TAG_DELETE_ROW_MARKER)) {
        ReadTag();
        rowChecksum = PlainBufferCrc8::CrcInt8(rowChecksum, 1);
    } else {
        rowChecksum = PlainBufferCrc8::CrcInt8(rowChecksum, 0);
    }
    if (!CheckLastTagWas(TAG_ROW_CHECKSUM)) {
        ThrowExpected("Expect TAG_ROW_CHECKSUM", GetLastTag());
    }
    if (mInput->ReadRawByte() != rowChecksum) {
        throw QBXClientException("Checksum is mismatch.");
    }
    ReadTag();
    return row;
}

void PlainBufferCodedInputStream::ReadAndCheckHeader() {
    if (ReadHeader() != HEADER) {
        throw QBXClientException("Invalid header from plain buffer.");
    }
    // Fetches the first row tag, which ReadRowWithoutHeader tests before it reads anything.
    ReadTag();
}

std::shared_ptr<Row> PlainBufferCodedInputStream::ReadRow() {
    ReadAndCheckHeader();
    return ReadRowWithoutHeader();
}

std::vector<std::shared_ptr<Row>> PlainBufferCodedInputStream::ReadRows() {
    ReadAndCheckHeader();
    std::vector<std::shared_ptr<Row>> rows;
    // A buffer holding only the header gives an empty vector, whereas ReadRow throws on it because
    // the last tag is 0. No tag is read in the loop, since each row has already fetched the next
    // row's first tag.
    while (!mInput->IsAtEnd()) {
        rows.push_back(ReadRowWithoutHeader());
    }
    return rows;
}

PlainBufferCodedOutputStream::PlainBufferCodedOutputStream(PlainBufferOutputStream* output) : mOutput(output) {
    if (output == nullptr) {
        throw QBXClientException("The PlainBufferOutputStream is null.");
    }
}

// The tag has no payload; the 1 goes into the checksum alone. It belongs after the cells and
// before WriteRowChecksum, where the reader looks for it.
void PlainBufferCodedOutputStream::WriteDeleteMarker(uint8_t& rowChecksum) {
    WriteTag(TAG_DELETE_ROW_MARKER);
    rowChecksum = PlainBufferCrc8::CrcInt8(rowChecksum, 1);
}

void PlainBufferCodedOutputStream::WriteRowChecksum(uint8_t checksum) {
    WriteTag(TAG_ROW_CHECKSUM);
    mOutput->WriteRawByte(checksum);
}

void PlainBufferCodedOutputStream::WriteLengthPrefixed(const std::string& bytes) {
    // SizeAsLength throws on an oversized payload before its length is written.
    mOutput->WriteRawLittleEndian32(SizeAsLength(bytes.size()));
    mOutput->WriteBytes(bytes);
}

void PlainBufferCodedOutputStream::WriteCellName(const std::string& name, uint8_t& cellChecksum) {
    WriteTag(TAG_CELL_NAME);
    WriteLengthPrefixed(name);
    cellChecksum = PlainBufferCrc8::CrcString(cellChecksum, name);
}

// Writes the value as it stands inside a cell, with a tag and an outer length counting everything
// after that length: 1 for a bare marker, 9 for an integer, size + 5 for a string or blob. For
// "abc" that is tag 5, outer length 8, type 3, inner length 3 and the three bytes, 13 in all.
void PlainBufferCodedOutputStream::WritePrimaryKeyValue(const PrimaryKeyValue& value, uint8_t& cellChecksum) {
    WriteTag(TAG_CELL_VALUE);
    // Stays at -1 for an ordinary value. The marker types are 9, 10 and 11, so the sign is enough
    // to tell the two apart.
    int8_t marker = -1;
    if (value.IsInfMin()) {
        marker = VT_INF_MIN;
    } else if (value.IsInfMax()) {
        marker = VT_INF_MAX;
    } else if (value.IsPlaceholderForAutoIncrement()) {
        marker = VT_AUTO_INCREMENT;
    }
    if (marker >= 0) {
        mOutput->WriteRawLittleEndian32(1);
        mOutput->WriteRawByte(static_cast<uint8_t>(marker));
        cellChecksum = PlainBufferCrc8::CrcInt8(cellChecksum, static_cast<uint8_t>(marker));
        return;
    }
    switch (value.GetType()) {
        case PKT_INTEGER:
            mOutput->WriteRawLittleEndian32(9);
            mOutput->WriteRawByte(VT_INTEGER);
            mOutput->WriteRawLittleEndian64(value.AsInteger());
            cellChecksum =
                PlainBufferCrc8::CrcInt64(PlainBufferCrc8::CrcInt8(cellChecksum, VT_INTEGER), value.AsInteger());
            return;
        case PKT_STRING:
        case PKT_BINARY: {
            const int8_t type = value.GetType() == PKT_STRING ? VT_STRING : VT_BLOB;
            const std::string& bytes = value.GetType() == PKT_STRING ? value.AsString() : value.AsBinary().GetValue();
            mOutput->WriteRawLittleEndian32(SizeAsLength(bytes.size()) + 5);
            mOutput->WriteRawByte(static_cast<uint8_t>(type));
            WriteLengthPrefixed(bytes);
            cellChecksum = FoldSized(PlainBufferCrc8::CrcInt8(cellChecksum, static_cast<uint8_t>(type)), bytes);
            return;
        }
    }
    throw QBXClientException("Unsupported primary key type: " + QBXHelper::PrimaryKeyTypeToString(value.GetType()));
}

// Writes the bare form used for a value on its own: type byte and payload, with no tag, outer
// length or checksum. The markers are tested first, as in the cell form, and consist of the type
// byte alone.
void PlainBufferCodedOutputStream::WritePrimaryKeyValue(const PrimaryKeyValue& value) {
    if (value.IsInfMin()) {
        mOutput->WriteRawByte(VT_INF_MIN);
        return;
    }
    if (value.IsInfMax()) {
        mOutput->WriteRawByte(VT_INF_MAX);
        return;
    }
    if (value.IsPlaceholderForAutoIncrement()) {
        mOutput->WriteRawByte(VT_AUTO_INCREMENT);
        return;
    }
    switch (value.GetType()) {
        case PKT_INTEGER:
            mOutput->WriteRawByte(VT_INTEGER);
            mOutput->WriteRawLittleEndian64(value.AsInteger());
            return;
        case PKT_STRING:
            mOutput->WriteRawByte(VT_STRING);
            WriteLengthPrefixed(value.AsString());
            return;
        case PKT_BINARY:
            mOutput->WriteRawByte(VT_BLOB);
            WriteLengthPrefixed(value.AsBinary().GetValue());
            return;
    }
    throw QBXClientException("Unsupported primary key type: " + QBXHelper::PrimaryKeyTypeToString(value.GetType()));
}

void PlainBufferCodedOutputStream::WritePrimaryKeyColumn(const PrimaryKeyColumn& column, uint8_t& rowChecksum) {
    // Each cell starts its own sum at 0 and hands only the finished byte on to the row.
    uint8_t cellChecksum = 0;
    WriteTag(TAG_CELL);
    WriteCellName(column.GetName(), cellChecksum);
    WritePrimaryKeyValue(column.GetValue(), cellChecksum);
    WriteTag(TAG_CELL_CHECKSUM);
    mOutput->WriteRawByte(cellChecksum);
    rowChecksum = PlainBufferCrc8::CrcInt8(rowChecksum, cellChecksum);
}

void PlainBufferCodedOutputStream::WritePrimaryKey(const PrimaryKey& key, uint8_t& rowChecksum) {
    // The tag is written even for a key without columns, which is the 1 that ComputePrimaryKeySize
    // starts from.
    WriteTag(TAG_ROW_PK);
    for (const PrimaryKeyColumn& column : key.GetPrimaryKeyColumns()) {
        WritePrimaryKeyColumn(column, rowChecksum);
    }
}

// The tag is written inside each case and the sum is kept in a local until the end, so an
// unsupported type throws with nothing written and cellChecksum unchanged.
void PlainBufferCodedOutputStream::WriteColumnValue(const ColumnValue& value, uint8_t& cellChecksum) {
    const ColumnType type = value.GetType();
    uint8_t crc = cellChecksum;
    switch (type) {
        case CT_STRING:
        case CT_BINARY: {
            const int8_t variant = type == CT_STRING ? VT_STRING : VT_BLOB;
            const std::string& bytes = type == CT_STRING ? value.AsString() : value.AsBinary().GetValue();
            WriteTag(TAG_CELL_VALUE);
            mOutput->WriteRawLittleEndian32(SizeAsLength(bytes.size()) + 5);
            mOutput->WriteRawByte(static_cast<uint8_t>(variant));
            WriteLengthPrefixed(bytes);
            crc = FoldSized(PlainBufferCrc8::CrcInt8(crc, static_cast<uint8_t>(variant)), bytes);
            break;
        }
        case CT_INTEGER:
        case CT_DOUBLE: {
            const int8_t variant = type == CT_INTEGER ? VT_INTEGER : VT_DOUBLE;
            // A double is written and folded by its bit pattern, so integers and doubles differ
            // only in the type byte.
            const int64_t bits = type == CT_INTEGER ? value.AsInteger() : std::bit_cast<int64_t>(value.AsDouble());
            WriteTag(TAG_CELL_VALUE);
            mOutput->WriteRawLittleEndian32(9);
            mOutput->WriteRawByte(static_cast<uint8_t>(variant));
            mOutput->WriteRawLittleEndian64(bits);
            crc = PlainBufferCrc8::CrcInt64(PlainBufferCrc8::CrcInt8(crc, static_cast<uint8_t>(variant)), bits);
            break;
        }
        case CT_BOOLEAN: {
            const uint8_t flag = value.AsBoolean() ? 1 : 0;
            WriteTag(TAG_CELL_VALUE);
            // The type byte and the flag byte.
            mOutput->WriteRawLittleEndian32(2);
            mOutput->WriteRawByte(VT_BOOLEAN);
            mOutput->WriteRawByte(flag);
            crc = PlainBufferCrc8::CrcInt8(PlainBufferCrc8::CrcInt8(crc, VT_BOOLEAN), flag);
            break;
        }
        default:
            throw QBXClientException("Unsupported column type: " + QBXHelper::ColumnTypeToString(type));
    }
    cellChecksum = crc;
}

// The counterpart of the bare key value form: it starts at the type byte and leaves out tag, outer
// length and checksum, in line with ComputeVariantValueSize.
void PlainBufferCodedOutputStream::WriteColumnValue(const ColumnValue& value) {
    const ColumnType type = value.GetType();
    switch (type) {
        case CT_STRING:
            mOutput->WriteRawByte(VT_STRING);
            WriteLengthPrefixed(value.AsString());
            return;
        case CT_BINARY:
            mOutput->WriteRawByte(VT_BLOB);
            WriteLengthPrefixed(value.AsBinary().GetValue());
            return;
        case CT_INTEGER:
            mOutput->WriteRawByte(VT_INTEGER);
            mOutput->WriteRawLittleEndian64(value.AsInteger());
            return;
        case CT_DOUBLE:
            mOutput->WriteRawByte(VT_DOUBLE);
            mOutput->WriteRawLittleEndian64(std::bit_cast<int64_t>(value.AsDouble()));
            return;
        case CT_BOOLEAN:
            mOutput->WriteRawByte(VT_BOOLEAN);
            mOutput->WriteRawByte(value.AsBoolean() ? 1 : 0);
            return;
        default:
            throw QBXClientException("Unsupported column type: " + QBXHelper::ColumnTypeToString(type));
    }
}

// Writes a cell of a row put, which has no operation byte. The timestamp is both written and
// folded after the value, the order in which ReadColumn takes them.
void PlainBufferCodedOutputStream::WriteColumn(const Column& column, uint8_t& rowChecksum) {
    uint8_t cellChecksum = 0;
    WriteTag(TAG_CELL);
    WriteCellName(column.GetName(), cellChecksum);
    WriteColumnValue(column.GetValue(), cellChecksum);
    if (column.HasTimestamp()) {
        WriteTag(TAG_CELL_TIMESTAMP);
        mOutput->WriteRawLittleEndian64(column.GetTimestamp());
        cellChecksum = PlainBufferCrc8::CrcInt64(cellChecksum, column.GetTimestamp());
    }
    WriteTag(TAG_CELL_CHECKSUM);
    mOutput->WriteRawByte(cellChecksum);
    rowChecksum = PlainBufferCrc8::CrcInt8(rowChecksum, cellChecksum);
}

void PlainBufferCodedOutputStream::WriteColumn(const Column& column, RowUpdateChange::UpdateType type,
                                               uint8_t& rowChecksum) {
    uint8_t cellChecksum = 0;
    WriteTag(TAG_CELL);
    WriteCellName(column.GetName(), cellChecksum);
    // Without a value the cell goes straight from its name to the operation, timestamp or
    // checksum; ComputeColumnSize leaves the value out under the same condition.
    if (column.HasValue()) {
        WriteColumnValue(column.GetValue(), cellChecksum);
    }
    const bool hasCellOp = type != RowUpdateChange::PUT;
    // The 0 is a filler for PUT and is neither written nor folded.
    const uint8_t cellOp = hasCellOp ? CellOpOf(type) : 0;
    if (hasCellOp) {
        WriteTag(TAG_CELL_TYPE);
        mOutput->WriteRawByte(cellOp);
    }
    if (column.HasTimestamp()) {
        WriteTag(TAG_CELL_TIMESTAMP);
        mOutput->WriteRawLittleEndian64(column.GetTimestamp());
    }
    // The service folds an update cell's timestamp before its operation byte, though the
    // byte comes first on the wire.
    if (column.HasTimestamp()) {
        cellChecksum = PlainBufferCrc8::CrcInt64(cellChecksum, column.GetTimestamp());
    }
    if (hasCellOp) {
        cellChecksum = PlainBufferCrc8::CrcInt8(cellChecksum, cellOp);
    }
    WriteTag(TAG_CELL_CHECKSUM);
    mOutput->WriteRawByte(cellChecksum);
    rowChecksum = PlainBufferCrc8::CrcInt8(rowChecksum, cellChecksum);
}

void PlainBufferCodedOutputStream::WriteColumns(const std::vector<Column>& columns, uint8_t& rowChecksum) {
    // No columns means no TAG_ROW_DATA either. ComputeRowSize counts that tag only when there are
    // columns, so the two must agree.
    if (columns.empty()) {
        return;
    }
    WriteTag(TAG_ROW_DATA);
    for (const Column& column : columns) {
        WriteColumn(column, rowChecksum);
    }
}

void PlainBufferCodedOutputStream::WriteColumns(const std::vector<Column>& columns,
                                                const std::vector<RowUpdateChange::UpdateType>& types,
                                                uint8_t& rowChecksum) {
    // Tested ahead of the empty case, so an empty column list with update types left over is
    // refused too. Past this point one index serves both lists.
    if (columns.size() != types.size()) {
        throw QBXClientException("Bug: the size of columns is not equal to that of update types.");
    }
    if (columns.empty()) {
        return;
    }
    WriteTag(TAG_ROW_DATA);
    for (size_t i = 0; i < columns.size(); ++i) {
        WriteColumn(columns[i], types[i], rowChecksum);
    }
}

}  // namespace tavlon::lorvane
