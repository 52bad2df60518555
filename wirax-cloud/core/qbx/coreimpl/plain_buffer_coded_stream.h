// Reading and writing tags, values, cells and rows of the plain-buffer format. Checksums
// pass between the operations as an accumulator owned by the caller: each cell keeps its
// own checksum and folds it into the caller's row checksum. The reader checks every tag,
// length and checksum and fails with a QBXClientException; a row that fails is discarded
// and the stream is not used again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wirax-cloud/core/qbx/coreimpl/plain_buffer_consts.h"
#include "wirax-cloud/core/qbx/coreimpl/plain_buffer_stream.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_request.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_types.h"

namespace tavlon::lorvane {

class PlainBufferCodedInputStream {
public:
    // Refers to the stream without owning it.
    explicit PlainBufferCodedInputStream(PlainBufferInputStream* input);

    // The next tag, or 0 without moving at the end of the buffer.
    int32_t ReadTag();
    int32_t GetLastTag() const { return mInput->GetLastTag(); }
    bool CheckLastTagWas(int32_t tag) const { return mInput->GetLastTag() == tag; }
    int32_t ReadHeader() { return mInput->ReadRawLittleEndian32(); }

    PrimaryKeyValue ReadPrimaryKeyValue(uint8_t& cellChecksum);
    ColumnValue ReadColumnValue(uint8_t& cellChecksum);
    PrimaryKeyColumn ReadPrimaryKeyColumn(uint8_t& rowChecksum);
    Column ReadColumn(uint8_t& rowChecksum);
    std::shared_ptr<Row> ReadRowWithoutHeader();
    // Checks the header, then reads one row; bytes after it are left unread.
    std::shared_ptr<Row> ReadRow();
    // Checks the header, then reads rows up to the end of the buffer.
    std::vector<std::shared_ptr<Row>> ReadRows();

private:
    void ReadAndCheckHeader();
    std::string ReadCellName(uint8_t& cellChecksum);
    void ReadCellChecksum(uint8_t cellChecksum, uint8_t& rowChecksum);

    PlainBufferInputStream* mInput;
};

class PlainBufferCodedOutputStream {
public:
    // Refers to the stream without owning it.
    explicit PlainBufferCodedOutputStream(PlainBufferOutputStream* output);

    void WriteTag(int8_t tag) { mOutput->WriteRawByte(static_cast<uint8_t>(tag)); }
    void WriteHeader() { mOutput->WriteRawLittleEndian32(HEADER); }
    void WriteDeleteMarker(uint8_t& rowChecksum);
    void WriteRowChecksum(uint8_t checksum);
    void WriteCellName(const std::string& name, uint8_t& cellChecksum);

    void WritePrimaryKeyValue(const PrimaryKeyValue& value, uint8_t& cellChecksum);
    void WritePrimaryKeyValue(const PrimaryKeyValue& value);
    void WritePrimaryKeyColumn(const PrimaryKeyColumn& column, uint8_t& rowChecksum);
    void WritePrimaryKey(const PrimaryKey& key, uint8_t& rowChecksum);

    void WriteColumnValue(const ColumnValue& value, uint8_t& cellChecksum);
    void WriteColumnValue(const ColumnValue& value);
    void WriteColumn(const Column& column, uint8_t& rowChecksum);
    void WriteColumn(const Column& column, RowUpdateChange::UpdateType type, uint8_t& rowChecksum);
    void WriteColumns(const std::vector<Column>& columns, uint8_t& rowChecksum);
    void WriteColumns(const std::vector<Column>& columns, const std::vector<RowUpdateChange::UpdateType>& types,
                      uint8_t& rowChecksum);

private:
    void WriteLengthPrefixed(const std::string& bytes);

    PlainBufferOutputStream* mOutput;
};

}  // namespace tavlon::lorvane
