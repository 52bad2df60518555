// Tags, value types and cell operations of the plain-buffer row format.
#pragma once

#include <cstdint>

namespace tavlon::lorvane {

// The 32-bit little-endian word that opens a buffer of rows or a primary key.
inline constexpr int32_t HEADER = 0x75;

enum PlainBufferTag : int8_t {
    TAG_ROW_PK = 1,
    TAG_ROW_DATA = 2,
    TAG_CELL = 3,
    TAG_CELL_NAME = 4,
    TAG_CELL_VALUE = 5,
    TAG_CELL_TYPE = 6,
    TAG_CELL_TIMESTAMP = 7,
    TAG_DELETE_ROW_MARKER = 8,
    TAG_ROW_CHECKSUM = 9,
    TAG_CELL_CHECKSUM = 10,
};

enum PlainBufferVariantType : int8_t {
    VT_INTEGER = 0,
    VT_DOUBLE = 1,
    VT_BOOLEAN = 2,
    VT_STRING = 3,
    VT_NULL = 6,
    VT_BLOB = 7,
    VT_INF_MIN = 9,
    VT_INF_MAX = 10,
    VT_AUTO_INCREMENT = 11,
};

enum PlainBufferCellOp : int8_t {
    CELL_OP_DELETE_ALL_VERSIONS = 1,
    CELL_OP_DELETE_ONE_VERSION = 3,
    CELL_OP_INCREMENT = 4,
};

}  // namespace tavlon::lorvane
