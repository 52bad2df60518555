/*
 * Works in two passes: one adds up the bytes each part will take, the other has a
 * PlainBufferCodedOutputStream write the same data into a stream created with that size. The sizes
 * nest, value into column into key into row, and the constants stand for the tags, length
 * prefixes, type bytes and checksums that the coded stream emits. The passes share no code, so a
 * change to what is written needs the matching change in the sums here. Keys and rows get a header
 * and checksums; single values get neither.
 */
#include "wirax-cloud/core/qbx/coreimpl/plain_buffer_builder.h"

#include <algorithm>

#include "wirax-cloud/core/qbx/coreimpl/plain_buffer_coded_stream.h"
#include "wirax-cloud/core/qbx/coreimpl/plain_buffer_crc8.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_exception.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_helper.h"

namespace tavlon::lorvane {

namespace {

int64_t Length(const std::string& bytes) { return static_cast<int64_t>(bytes.size()); }

// Header, primary key, row checksum.
constexpr int64_t kRowFrame = 4 + 2;

// One row in a buffer of the given size: the header, what writeBody writes (folding into
// the row checksum), the row checksum.
template <typename WriteBody>
std::string SerializeRowWith(int64_t size, WriteBody writeBody) {
    PlainBufferOutputStream output(size);
    PlainBufferCodedOutputStream coded(&output);
    uint8_t rowChecksum = 0;
    coded.WriteHeader();
    // The body must leave rowChecksum complete, including the fold for a delete marker or its
    // absence, because the value is written as soon as it returns.
    writeBody(coded, rowChecksum);
    coded.WriteRowChecksum(rowChecksum);
    return output.GetBuffer();
}

}  // namespace

// Counts a value inside a cell: tag 1, outer length 4, type 1, then the payload. An integer adds 8
// and gives 14; a string or blob adds its own 4-byte length, so "abc" takes 3 + 10 = 13.
int64_t PlainBufferBuilder::ComputePrimaryKeyValueSize(const PrimaryKeyValue& value) {
    if (value.IsInfMin() || value.IsInfMax() || value.IsPlaceholderForAutoIncrement()) {
        return 7;
    }
    switch (value.GetType()) {
        case PKT_INTEGER:
            return 14;
        case PKT_STRING:
            return Length(value.AsString()) + 10;
        case PKT_BINARY:
            return Length(value.AsBinary().GetValue()) + 10;
    }
    throw QBXClientException("Unsupported primary key type: " + QBXHelper::PrimaryKeyTypeToString(value.GetType()));
}

int64_t PlainBufferBuilder::ComputeVariantValueSize(const PrimaryKeyValue& value) {
    // Takes off the tag and the outer length, 1 + 4 bytes, which the value-only writers leave out.
    return ComputePrimaryKeyValueSize(value) - 5;
}

int64_t PlainBufferBuilder::ComputePrimaryKeyColumnSize(const PrimaryKeyColumn& column) {
    // The 8 is the cell tag, the name tag, the name's 4-byte length and the cell checksum with its
    // tag. A column "id" holding an integer takes 2 + 14 + 8 = 24.
    return Length(column.GetName()) + ComputePrimaryKeyValueSize(column.GetValue()) + 8;
}

int64_t PlainBufferBuilder::ComputePrimaryKeySize(const PrimaryKey& key) {
    int64_t size = 1;
    for (const PrimaryKeyColumn& column : key.GetPrimaryKeyColumns()) {
        size += ComputePrimaryKeyColumnSize(column);
    }
    return size;
}

int64_t PlainBufferBuilder::ComputeColumnValueSize(const ColumnValue& value) {
    switch (value.GetType()) {
        case CT_STRING:
            return Length(value.AsString()) + 10;
        case CT_BINARY:
            return Length(value.AsBinary().GetValue()) + 10;
        case CT_INTEGER:
        case CT_DOUBLE:
            return 14;
        case CT_BOOLEAN:
            return 7;
        default:
            throw QBXClientException("Unsupported column type: " + QBXHelper::ColumnTypeToString(value.GetType()));
    }
}

int64_t PlainBufferBuilder::ComputeVariantValueSize(const ColumnValue& value) {
    return ComputeColumnValueSize(value) - 5;
}

int64_t PlainBufferBuilder::ComputeColumnSize(const Column& column) {
    // The 6 is the cell tag, the name tag and the name's length. A boolean column "a" with a
    // timestamp takes 1 + 6 + 7 + 9 + 2 = 25, the last 2 being the checksum and its tag.
    int64_t size = Length(column.GetName()) + 6;
    if (column.HasValue()) {
        size += ComputeColumnValueSize(column.GetValue());
    }
    if (column.HasTimestamp()) {
        size += 9;
    }
    return size + 2;
}

int64_t PlainBufferBuilder::ComputeColumnSize(const Column& column, RowUpdateChange::UpdateType type) {
    int64_t size = ComputeColumnSize(column);
    if (type == RowUpdateChange::DELETE || type == RowUpdateChange::DELETE_ALL || type == RowUpdateChange::INCREMENT) {
        // An operation byte and its tag, which a PUT cell does not have.
        size += 2;
    }
    return size;
}

int64_t PlainBufferBuilder::ComputeRowSize(const RowPutChange& change) {
    int64_t size = ComputePrimaryKeySize(change.GetPrimaryKey()) + kRowFrame;
    if (!change.GetColumns().empty()) {
        size += 1;  // TAG_ROW_DATA
        for (const Column& column : change.GetColumns()) {
            size += ComputeColumnSize(column);
        }
    }
    return size;
}

int64_t PlainBufferBuilder::ComputeRowSize(const RowUpdateChange& change) {
    int64_t size = ComputePrimaryKeySize(change.GetPrimaryKey()) + kRowFrame;
    const auto& columns = change.GetColumns();
    const auto& types = change.GetUpdateTypes();
    if (!columns.empty()) {
        size += 1;
        // Stopping at the shorter list keeps both indexes in range; WriteColumns then refuses
        // lists of unequal length.
        for (size_t i = 0; i < std::min(columns.size(), types.size()); ++i) {
            size += ComputeColumnSize(columns[i], types[i]);
        }
    }
    return size;
}

int64_t PlainBufferBuilder::ComputeRowSize(const RowDeleteChange& change) {
    return ComputePrimaryKeySize(change.GetPrimaryKey()) + kRowFrame + 1;
}

std::string PlainBufferBuilder::SerializePrimaryKeyValue(const PrimaryKeyValue& value) {
    PlainBufferOutputStream output(ComputeVariantValueSize(value));
    PlainBufferCodedOutputStream coded(&output);
    coded.WritePrimaryKeyValue(value);
    return output.GetBuffer();
}

std::string PlainBufferBuilder::SerializeColumnValue(const ColumnValue& value) {
    PlainBufferOutputStream output(ComputeVariantValueSize(value));
    PlainBufferCodedOutputStream coded(&output);
    coded.WriteColumnValue(value);
    return output.GetBuffer();
}

std::string PlainBufferBuilder::SerializePrimaryKey(const PrimaryKey& key) {
    return SerializeRowWith(ComputePrimaryKeySize(key) + kRowFrame, [&](auto& coded, uint8_t& rowChecksum) {
        coded.WritePrimaryKey(key, rowChecksum);
        // This 0 stands for "no delete marker". It is folded but not written, and
        // ReadRowWithoutHeader folds the same 0, so both sides must keep it.
        rowChecksum = PlainBufferCrc8::CrcInt8(rowChecksum, 0);
    });
}

std::string PlainBufferBuilder::SerializeForRow(const RowPutChange& change) {
    return SerializeRowWith(ComputeRowSize(change), [&](auto& coded, uint8_t& rowChecksum) {
        coded.WritePrimaryKey(change.GetPrimaryKey(), rowChecksum);
        coded.WriteColumns(change.GetColumns(), rowChecksum);
        rowChecksum = PlainBufferCrc8::CrcInt8(rowChecksum, 0);
    });
}

std::string PlainBufferBuilder::SerializeForRow(const RowUpdateChange& change) {
    return SerializeRowWith(ComputeRowSize(change), [&](auto& coded, uint8_t& rowChecksum) {
        coded.WritePrimaryKey(change.GetPrimaryKey(), rowChecksum);
        coded.WriteColumns(change.GetColumns(), change.GetUpdateTypes(), rowChecksum);
        rowChecksum = PlainBufferCrc8::CrcInt8(rowChecksum, 0);
    });
}

std::string PlainBufferBuilder::SerializeForRow(const RowDeleteChange& change) {
    return SerializeRowWith(ComputeRowSize(change), [&](auto& coded, uint8_t& rowChecksum) {
        coded.WritePrimaryKey(change.GetPrimaryKey(), rowChecksum);
        // Folds a 1 itself, in place of the 0 that the other rows fold.
        coded.WriteDeleteMarker(rowChecksum);
    });
}

}  // namespace tavlon::lorvane
