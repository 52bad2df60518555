// Sizes and serialises primary keys, single values and row changes in the plain-buffer
// format. The size is computed first (exact, or one byte more per infinite or
// auto-increment key value) and the output reserved once, so writing never reallocates; a
// size beyond the format's 64 MiB limit is refused before anything is written.
#pragma once

#include <cstdint>
#include <string>

#include "wirax-cloud/core/qbx/coreimpl/qbx_request.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_types.h"

namespace tavlon::lorvane {

class PlainBufferBuilder {
public:
    PlainBufferBuilder() = delete;

    static int64_t ComputePrimaryKeyValueSize(const PrimaryKeyValue& value);
    static int64_t ComputeVariantValueSize(const PrimaryKeyValue& value);
    static std::string SerializePrimaryKeyValue(const PrimaryKeyValue& value);

    static int64_t ComputePrimaryKeyColumnSize(const PrimaryKeyColumn& column);
    static int64_t ComputePrimaryKeySize(const PrimaryKey& key);
    static std::string SerializePrimaryKey(const PrimaryKey& key);

    static int64_t ComputeColumnValueSize(const ColumnValue& value);
    static int64_t ComputeVariantValueSize(const ColumnValue& value);
    static std::string SerializeColumnValue(const ColumnValue& value);

    static int64_t ComputeColumnSize(const Column& column);
    static int64_t ComputeColumnSize(const Column& column, RowUpdateChange::UpdateType type);

    static int64_t ComputeRowSize(const RowPutChange& change);
    static int64_t ComputeRowSize(const RowUpdateChange& change);
    static int64_t ComputeRowSize(const RowDeleteChange& change);
    static std::string SerializeForRow(const RowPutChange& change);
    static std::string SerializeForRow(const RowUpdateChange& change);
    static std::string SerializeForRow(const RowDeleteChange& change);
};

}  // namespace tavlon::lorvane
