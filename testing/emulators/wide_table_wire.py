"""The wide-table service's two wire formats, written from the protocol for the emulator:

  protobuf   the request and answer bodies (proto2 rules: required fields must be present,
             an enum number the schema does not define is not a value). Messages are Python
             dicts keyed by field name; repeated fields are lists, nested messages dicts.
  plain buffer  rows, primary keys and single values inside the messages: little-endian,
             tag-delimited, header 75 00 00 00, CRC-8 (polynomial 0x07, no reflection, initial
             value 0) on every cell and every row.

Values of the plain buffer are (type byte, payload) pairs: (VT_INTEGER, int),
(VT_DOUBLE, 64-bit pattern as an unsigned int), (VT_BOOLEAN, bool), (VT_STRING, bytes),
(VT_NULL, None), (VT_BLOB, bytes), (VT_INF_MIN, None), (VT_INF_MAX, None),
(VT_AUTO_INCREMENT, None).

Every malformed input raises WireError with a short text; nothing reads past a buffer.
"""

import struct


class WireError(Exception):
    pass


# --- protobuf ---------------------------------------------------------------------------------

# One message per line: "Name: number label type field; ...". A type is a scalar (string,
# bytes, bool, int32, int64, sint64), an enum (named in ENUMS) or another message.
SCHEMA = """
Error: 1 required string code; 2 optional string message
CapacityUnit: 1 optional int32 read; 2 optional int32 write
ReservedThroughput: 1 required CapacityUnit capacity_unit
ReservedThroughputDetails: 1 required CapacityUnit capacity_unit; 2 required int64 last_increase_time; \
3 optional int64 last_decrease_time
ConsumedCapacity: 1 required CapacityUnit capacity_unit
PrimaryKeySchema: 1 required string name; 2 required PrimaryKeyType type; 3 optional PrimaryKeyOption option
DefinedColumnSchema: 1 required string name; 2 required DefinedColumnType type
TableMeta: 1 required string table_name; 2 repeated PrimaryKeySchema primary_key; \
3 repeated DefinedColumnSchema defined_column
TableOptions: 1 optional int32 time_to_live; 2 optional int32 max_versions; \
3 optional BloomFilterType bloom_filter_type; 4 optional int32 block_size; \
5 optional int64 deviation_cell_version_in_sec
IndexMeta: 1 required string name; 2 repeated string primary_key; 3 repeated string defined_column; \
4 required IndexUpdateMode index_update_mode; 5 required IndexType index_type
PartitionRange: 1 required bytes begin; 2 required bytes end
TimeRange: 1 optional int64 start_time; 2 optional int64 end_time; 3 optional int64 specific_time
Condition: 1 required RowExistenceExpectation row_existence; 2 optional bytes column_condition
ReturnContent: 1 required ReturnType return_type; 2 repeated string return_column_names
TableMetaSecret: 1 required ModelType model_type
CreateTableRequest: 1 required TableMeta table_meta; 2 required ReservedThroughput reserved_throughput; \
3 optional TableOptions table_options; 4 repeated PartitionRange partitions; 7 repeated IndexMeta index_metas; \
8 optional bool enable_local_txn
CreateTableResponse:
ListTableRequest:
ListTableResponse: 1 repeated string table_names
DescribeTableRequest: 1 required string table_name
DescribeTableResponse: 1 required TableMeta table_meta; \
2 required ReservedThroughputDetails reserved_throughput_details; 3 required TableOptions table_options; \
4 required TableStatus table_status; 6 repeated bytes shard_splits; \
8 repeated IndexMeta index_metas
UpdateTableRequest: 1 required string table_name; 2 optional ReservedThroughput reserved_throughput; \
3 optional TableOptions table_options
UpdateTableResponse: 1 required ReservedThroughputDetails reserved_throughput_details; \
2 required TableOptions table_options
DeleteTableRequest: 1 required string table_name
DeleteTableResponse:
CreateIndexRequest: 1 required string main_table_name; 2 required IndexMeta index_meta; \
3 optional bool include_base_data
CreateIndexResponse:
DropIndexRequest: 1 required string main_table_name; 2 required string index_name
DropIndexResponse:
ComputeSplitPointsBySizeRequest: 1 required string table_name; 2 required int64 split_size; \
3 optional int64 split_size_unit_in_byte; 4 optional int32 split_point_limit
SplitLocation: 1 required string location; 2 required sint64 repeat
ComputeSplitPointsBySizeResponse: 1 required ConsumedCapacity consumed; 2 repeated PrimaryKeySchema schema; \
3 repeated bytes split_points; 4 repeated SplitLocation locations
DescribeTableSecretRequest: 1 required string table_name
DescribeTableSecretResponse: 1 required TableMetaSecret table_meta_secret
GetRowRequest: 1 required string table_name; 2 required bytes primary_key; 3 repeated string columns_to_get; \
4 optional TimeRange time_range; 5 optional int32 max_versions; 6 optional bool cache_blocks; 7 optional bytes filter; \
8 optional string start_column; 9 optional string end_column; 10 optional bytes token; 11 optional string transaction_id
GetRowResponse: 1 required ConsumedCapacity consumed; 2 required bytes row; 3 optional bytes next_token
PutRowRequest: 1 required string table_name; 2 required bytes row; 3 required Condition condition; \
4 optional ReturnContent return_content; 5 optional string transaction_id
PutRowResponse: 1 required ConsumedCapacity consumed; 2 optional bytes row
UpdateRowRequest: 1 required string table_name; 2 required bytes row_change; 3 required Condition condition; \
4 optional ReturnContent return_content; 5 optional string transaction_id
UpdateRowResponse: 1 required ConsumedCapacity consumed; 2 optional bytes row
DeleteRowRequest: 1 required string table_name; 2 required bytes primary_key; 3 required Condition condition; \
4 optional ReturnContent return_content; 5 optional string transaction_id
DeleteRowResponse: 1 required ConsumedCapacity consumed; 2 optional bytes row
TableInBatchGetRowRequest: 1 required string table_name; 2 repeated bytes primary_key; 3 repeated bytes token; \
4 repeated string columns_to_get; 5 optional TimeRange time_range; 6 optional int32 max_versions; \
7 optional bool cache_blocks; 8 optional bytes filter; 9 optional string start_column; 10 optional string end_column
BatchGetRowRequest: 1 repeated TableInBatchGetRowRequest tables
RowInBatchGetRowResponse: 1 required bool is_ok; 2 optional Error error; 3 optional ConsumedCapacity consumed; \
4 optional bytes row; 5 optional bytes next_token
TableInBatchGetRowResponse: 1 required string table_name; 2 repeated RowInBatchGetRowResponse rows
BatchGetRowResponse: 1 repeated TableInBatchGetRowResponse tables
RowInBatchWriteRowRequest: 1 required OperationType type; 2 required bytes row_change; 3 required Condition condition; \
4 optional ReturnContent return_content
TableInBatchWriteRowRequest: 1 required string table_name; 2 repeated RowInBatchWriteRowRequest rows
BatchWriteRowRequest: 1 repeated TableInBatchWriteRowRequest tables; 2 optional string transaction_id; \
3 optional bool is_atomic
RowInBatchWriteRowResponse: 1 required bool is_ok; 2 optional Error error; 3 optional ConsumedCapacity consumed; \
4 optional bytes row
TableInBatchWriteRowResponse: 1 required string table_name; 2 repeated RowInBatchWriteRowResponse rows
BatchWriteRowResponse: 1 repeated TableInBatchWriteRowResponse tables
GetRangeRequest: 1 required string table_name; 2 required Direction direction; 3 repeated string columns_to_get; \
4 optional TimeRange time_range; 5 optional int32 max_versions; 6 optional int32 limit; \
7 required bytes inclusive_start_primary_key; 8 required bytes exclusive_end_primary_key; \
9 optional bool cache_blocks; 10 optional bytes filter; 11 optional string start_column; \
12 optional string end_column; 13 optional bytes token; \
14 optional string transaction_id; 18 optional bytes scan_operation
GetRangeResponse: 1 required ConsumedCapacity consumed; 2 required bytes rows; \
3 optional bytes next_start_primary_key; 4 optional bytes next_token
StartLocalTransactionRequest: 1 required string table_name; 2 required bytes key
StartLocalTransactionResponse: 1 required string transaction_id
CommitTransactionRequest: 1 required string transaction_id
CommitTransactionResponse:
AbortTransactionRequest: 1 required string transaction_id
AbortTransactionResponse:
SingleColumnValueFilter: 1 required ComparatorType comparator; 2 required string column_name; \
3 required bytes column_value; 4 required bool filter_if_missing; 5 required bool latest_version_only
CompositeColumnValueFilter: 1 required LogicalOperator combinator; 2 repeated Filter sub_filters
Filter: 1 required FilterType type; 2 required bytes filter
"""

ENUMS = {
    "PrimaryKeyType": {1, 2, 3},
    "PrimaryKeyOption": {1},
    "DefinedColumnType": {1, 2, 3, 4, 7},
    "BloomFilterType": {1, 2, 3},
    "IndexUpdateMode": {0, 1},
    "IndexType": {0, 1},
    "TableStatus": {1, 2, 3, 4, 5},
    "RowExistenceExpectation": {0, 1, 2},
    "ReturnType": {0, 1, 2},
    "OperationType": {1, 2, 3},
    "Direction": {0, 1},
    "ModelType": {1, 2, 3},
    "FilterType": {1, 2, 3},
    "ComparatorType": {1, 2, 3, 4, 5, 6},
    "LogicalOperator": {1, 2, 3},
}

SCALARS = {"string", "bytes", "bool", "int32", "int64", "sint64"}


def _parse_schema(text):
    messages = {}
    for line in text.replace("\\\n", "").strip().splitlines():
        name, _, body = line.partition(":")
        fields = {}
        for item in filter(None, (piece.strip() for piece in body.split(";"))):
            number, label, kind, field = item.split()
            fields[int(number)] = (field, label, kind)
        messages[name.strip()] = fields
    return messages


MESSAGES = _parse_schema(SCHEMA)


def _wire_type(kind):
    if kind in ("string", "bytes") or kind in MESSAGES:
        return 2
    return 0


def encode_varint(value):
    value &= (1 << 64) - 1  # negative int32 and int64 go out as ten bytes, two's complement
    out = bytearray()
    while True:
        low = value & 0x7F
        value >>= 7
        if value:
            out.append(low | 0x80)
        else:
            out.append(low)
            return bytes(out)


def decode_varint(data, pos):
    result = 0
    for shift in range(0, 70, 7):
        if pos >= len(data):
            raise WireError("truncated varint")
        byte = data[pos]
        pos += 1
        result |= (byte & 0x7F) << shift
        if not byte & 0x80:
            if result >> 64:
                raise WireError("varint over 64 bits")
            return result, pos
    raise WireError("varint longer than ten bytes")


def _signed(value, bits):
    value &= (1 << bits) - 1
    return value - (1 << bits) if value >> (bits - 1) else value


def _scalar_out(kind, value):
    if kind == "string":
        data = value.encode() if isinstance(value, str) else bytes(value)
        return encode_varint(len(data)) + data
    if kind == "bytes":
        return encode_varint(len(value)) + bytes(value)
    if kind == "sint64":
        return encode_varint((value << 1) ^ (value >> 63))
    return encode_varint(int(value))  # bool, int32, int64 and enums


def encode(name, message):
    """Serializes a dict as the message `name`, fields in number order."""
    out = bytearray()
    for number, (field, label, kind) in sorted(MESSAGES[name].items()):
        if field not in message:
            if label == "required":
                raise WireError("%s.%s is required" % (name, field))
            continue
        values = message[field] if label == "repeated" else [message[field]]
        for value in values:
            out += encode_varint(number << 3 | _wire_type(kind))
            if kind in MESSAGES:
                inner = encode(kind, value)
                out += encode_varint(len(inner)) + inner
            else:
                out += _scalar_out(kind, value)
    return bytes(out)


def _skip(data, pos, wire_type):
    if wire_type == 0:
        return decode_varint(data, pos)[1]
    if wire_type == 1:
        pos += 8
    elif wire_type == 2:
        length, pos = decode_varint(data, pos)
        pos += length
    elif wire_type == 5:
        pos += 4
    else:
        raise WireError("unsupported wire type %d" % wire_type)
    if pos > len(data):
        raise WireError("truncated field")
    return pos


def decode(name, data):
    """Parses bytes as the message `name`; unknown fields are skipped, missing required ones
    and undefined enum numbers are refused (an undefined enum number is no value, so a
    required enum field holding one is missing)."""
    fields = MESSAGES[name]
    message = {}
    pos = 0
    data = bytes(data)
    while pos < len(data):
        key, pos = decode_varint(data, pos)
        number, wire_type = key >> 3, key & 7
        if number == 0:
            raise WireError("field number 0")
        if number not in fields:
            pos = _skip(data, pos, wire_type)
            continue
        field, label, kind = fields[number]
        if wire_type != _wire_type(kind):
            raise WireError("%s.%s has wire type %d" % (name, field, wire_type))
        if wire_type == 2:
            length, pos = decode_varint(data, pos)
            if length > len(data) - pos:
                raise WireError("%s.%s runs past the end" % (name, field))
            raw = data[pos:pos + length]
            pos += length
            if kind in MESSAGES:
                value = decode(kind, raw)
            elif kind == "string":
                try:
                    value = raw.decode("utf-8")
                except UnicodeDecodeError:
                    raise WireError("%s.%s is not UTF-8" % (name, field)) from None
            else:
                value = raw
        else:
            raw_value, pos = decode_varint(data, pos)
            if kind == "bool":
                value = raw_value != 0
            elif kind == "int32":
                value = _signed(raw_value, 32)
            elif kind == "int64":
                value = _signed(raw_value, 64)
            elif kind == "sint64":
                value = (raw_value >> 1) ^ -(raw_value & 1)
            else:
                value = _signed(raw_value, 32)
                if value not in ENUMS[kind]:
                    continue
        if label == "repeated":
            message.setdefault(field, []).append(value)
        else:
            message[field] = value  # the last occurrence wins, as in every protobuf parser
    for number, (field, label, _kind) in fields.items():
        if label == "required" and field not in message:
            raise WireError("%s.%s is missing" % (name, field))
    return message


# --- plain buffer -----------------------------------------------------------------------------

HEADER = b"\x75\x00\x00\x00"

TAG_ROW_PK, TAG_ROW_DATA, TAG_CELL, TAG_CELL_NAME, TAG_CELL_VALUE = 1, 2, 3, 4, 5
TAG_CELL_TYPE, TAG_CELL_TIMESTAMP, TAG_DELETE_ROW_MARKER, TAG_ROW_CHECKSUM, TAG_CELL_CHECKSUM = 6, 7, 8, 9, 10

VT_INTEGER, VT_DOUBLE, VT_BOOLEAN, VT_STRING, VT_NULL, VT_BLOB = 0, 1, 2, 3, 6, 7
VT_INF_MIN, VT_INF_MAX, VT_AUTO_INCREMENT = 9, 10, 11

# Cell-type bytes of an update's cells; a put cell has none.
DELETE_ALL_VERSIONS, DELETE_ONE_VERSION, INCREMENT = 1, 3, 4


def _crc_table():
    table = []
    for i in range(256):
        c = i
        for _ in range(8):
            c = ((c << 1) ^ 0x07) & 0xFF if c & 0x80 else (c << 1) & 0xFF
        table.append(c)
    return table


CRC_TABLE = _crc_table()


def crc8(crc, data):
    for byte in data:
        crc = CRC_TABLE[(crc ^ byte) & 0xFF]
    return crc


def crc_value(crc, value):
    """Folds a value as both sides do: the type byte, then the payload (a string or blob as
    its 32-bit length and its bytes); the length prefix of a cell value is never folded."""
    vt, payload = value
    crc = crc8(crc, bytes([vt]))
    if vt == VT_INTEGER:
        crc = crc8(crc, struct.pack("<q", payload))
    elif vt == VT_DOUBLE:
        crc = crc8(crc, struct.pack("<Q", payload))
    elif vt == VT_BOOLEAN:
        crc = crc8(crc, b"\x01" if payload else b"\x00")
    elif vt in (VT_STRING, VT_BLOB):
        crc = crc8(crc, struct.pack("<i", len(payload)) + payload)
    return crc


def value_payload(value):
    """The standalone form of a value: type byte and payload."""
    vt, payload = value
    if vt == VT_INTEGER:
        return bytes([vt]) + struct.pack("<q", payload)
    if vt == VT_DOUBLE:
        return bytes([vt]) + struct.pack("<Q", payload)
    if vt == VT_BOOLEAN:
        return bytes([vt, 1 if payload else 0])
    if vt in (VT_STRING, VT_BLOB):
        return bytes([vt]) + struct.pack("<i", len(payload)) + payload
    return bytes([vt])


class Cell:
    """One cell of a row: name (bytes), value (or None), cell-type byte (or None), timestamp."""

    def __init__(self, name, value=None, op=None, timestamp=None):
        self.name = name
        self.value = value
        self.op = op
        self.timestamp = timestamp

    def __repr__(self):
        return "Cell(%r, %r, op=%r, ts=%r)" % (self.name, self.value, self.op, self.timestamp)


class Row:
    def __init__(self, primary_key=None, cells=None, delete=False):
        self.primary_key = primary_key or []  # [(name, value)]
        self.cells = cells or []
        self.delete = delete


class _Reader:
    def __init__(self, data):
        self.data = bytes(data)
        self.pos = 0
        self.tag = 0

    def need(self, count, what="Read raw byte encountered EOF."):
        if count < 0 or count > len(self.data) - self.pos:
            raise WireError(what)
        chunk = self.data[self.pos:self.pos + count]
        self.pos += count
        return chunk

    def next_tag(self):
        if self.pos >= len(self.data):
            self.tag = 0
        else:
            self.tag = self.data[self.pos]
            self.pos += 1
        return self.tag

    def int32(self):
        return struct.unpack("<i", self.need(4))[0]

    def value(self, vt):
        if vt == VT_INTEGER:
            return (vt, struct.unpack("<q", self.need(8))[0])
        if vt == VT_DOUBLE:
            return (vt, struct.unpack("<Q", self.need(8))[0])
        if vt == VT_BOOLEAN:
            return (vt, self.need(1)[0] != 0)
        if vt in (VT_STRING, VT_BLOB):
            return (vt, self.need(self.int32(), "string or blob longer than the buffer"))
        if vt in (VT_NULL, VT_INF_MIN, VT_INF_MAX, VT_AUTO_INCREMENT):
            return (vt, None)
        raise WireError("unknown value type %d" % vt)

    def expect(self, tag, what):
        if self.tag != tag:
            raise WireError("expected %s but found tag %d" % (what, self.tag))

    def cell(self, primary):
        """One cell from TAG_CELL through its checksum; the checksum folds the name, the
        value, the timestamp and then the cell-type byte, the order the client writes in."""
        self.expect(TAG_CELL, "a cell")
        self.next_tag()
        self.expect(TAG_CELL_NAME, "a cell name")
        name = self.need(self.int32(), "cell name longer than the buffer")
        cell = Cell(name)
        self.next_tag()
        if self.tag == TAG_CELL_VALUE:
            self.int32()  # the length prefix says nothing the type does not
            cell.value = self.value(self.need(1)[0])
            self.next_tag()
        elif primary:
            raise WireError("primary-key cell without a value")
        if not primary and self.tag == TAG_CELL_TYPE:
            cell.op = self.need(1)[0]
            self.next_tag()
        if not primary and self.tag == TAG_CELL_TIMESTAMP:
            cell.timestamp = struct.unpack("<q", self.need(8))[0]
            self.next_tag()
        self.expect(TAG_CELL_CHECKSUM, "a cell checksum")
        stored = self.need(1)[0]
        crc = crc8(0, name)
        if cell.value is not None:
            crc = crc_value(crc, cell.value)
        if cell.timestamp is not None:
            crc = crc8(crc, struct.pack("<q", cell.timestamp))
        if cell.op is not None:
            crc = crc8(crc, bytes([cell.op]))
        if stored != crc:
            raise WireError("cell checksum mismatch")
        self.next_tag()
        return cell, crc

    def row(self):
        row = Row()
        row_crc = 0
        if self.tag not in (TAG_ROW_PK, TAG_ROW_DATA):
            raise WireError("a row starts with tag %d" % self.tag)
        if self.tag == TAG_ROW_PK:
            self.next_tag()
            while self.tag == TAG_CELL:
                cell, crc = self.cell(True)
                row.primary_key.append((cell.name, cell.value))
                row_crc = crc8(row_crc, bytes([crc]))
        if self.tag == TAG_ROW_DATA:
            self.next_tag()
            while self.tag == TAG_CELL:
                cell, crc = self.cell(False)
                row.cells.append(cell)
                row_crc = crc8(row_crc, bytes([crc]))
        if self.tag == TAG_DELETE_ROW_MARKER:
            row.delete = True
            self.next_tag()
        row_crc = crc8(row_crc, b"\x01" if row.delete else b"\x00")
        self.expect(TAG_ROW_CHECKSUM, "the row checksum")
        if self.need(1)[0] != row_crc:
            raise WireError("row checksum mismatch")
        self.next_tag()
        return row

    def header(self):
        if self.need(4, "buffer shorter than its header") != HEADER:
            raise WireError("bad plain-buffer header")
        self.next_tag()


def read_row(data):
    """One row (or primary key) with its header; bytes after the row are left unread, as the
    client's sizes may leave a spare byte at the end."""
    reader = _Reader(data)
    reader.header()
    return reader.row()


def read_rows(data):
    reader = _Reader(data)
    reader.header()
    rows = []
    while reader.tag != 0:
        rows.append(reader.row())
    return rows


def read_value(data):
    """A standalone value: type byte and payload, nothing after."""
    reader = _Reader(data)
    value = reader.value(reader.need(1)[0])
    if reader.pos != len(reader.data):
        raise WireError("bytes after the value")
    return value


def _cell_bytes(name, value=None, op=None, timestamp=None, corrupt=False):
    out = bytearray([TAG_CELL, TAG_CELL_NAME]) + struct.pack("<i", len(name)) + name
    crc = crc8(0, name)
    if value is not None:
        payload = value_payload(value)
        out += bytes([TAG_CELL_VALUE]) + struct.pack("<i", len(payload)) + payload
        crc = crc_value(crc, value)
    if op is not None:
        out += bytes([TAG_CELL_TYPE, op])
    if timestamp is not None:
        out += bytes([TAG_CELL_TIMESTAMP]) + struct.pack("<q", timestamp)
        crc = crc8(crc, struct.pack("<q", timestamp))
    if op is not None:
        crc = crc8(crc, bytes([op]))
    out += bytes([TAG_CELL_CHECKSUM, crc ^ 0xFF if corrupt else crc])
    return bytes(out), crc


def row_bytes(row, corrupt=None):
    """A row without header. `corrupt` ("row" or "cell") writes a wrong checksum there."""
    out = bytearray([TAG_ROW_PK])
    row_crc = 0
    first = True
    for name, value in row.primary_key:
        data, crc = _cell_bytes(name, value, corrupt=(corrupt == "cell" and first))
        first = False
        out += data
        row_crc = crc8(row_crc, bytes([crc]))
    if row.cells:
        out.append(TAG_ROW_DATA)
        for cell in row.cells:
            data, crc = _cell_bytes(cell.name, cell.value, cell.op, cell.timestamp)
            out += data
            row_crc = crc8(row_crc, bytes([crc]))
    if row.delete:
        out.append(TAG_DELETE_ROW_MARKER)
    row_crc = crc8(row_crc, b"\x01" if row.delete else b"\x00")
    out += bytes([TAG_ROW_CHECKSUM, row_crc ^ 0xFF if corrupt == "row" else row_crc])
    return bytes(out)


def write_row(row, corrupt=None):
    return HEADER + row_bytes(row, corrupt)


def write_rows(rows, corrupt=None):
    return HEADER + b"".join(row_bytes(row, corrupt if i == 0 else None) for i, row in enumerate(rows))
