// Feeds arbitrary bytes, in a heap copy of their exact size, to the wide-table client's
// plain-buffer row reader and checks its contract: a buffer either decodes or fails with the
// client's own exception (never another exception, never a read outside the buffer), and
// every decoded row that a put can carry encodes to bytes that decode and encode to the
// same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "wirax-cloud/core/qbx/coreimpl/plain_buffer_builder.h"
#include "wirax-cloud/core/qbx/coreimpl/plain_buffer_coded_stream.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_exception.h"

using namespace tavlon::lorvane;

namespace {

bool PutCanCarry(const Row& row) {
    for (const Column& column : row.GetColumns()) {
        if (!column.HasValue() || column.GetValue().GetType() == CT_NULL) {
            return false;
        }
    }
    return true;
}

void CheckReEncoding(const Row& row) {
    if (!PutCanCarry(row)) {
        return;
    }
    const RowPutChange change("t", row.GetPrimaryKey(), row.GetColumns());
    const std::string first = PlainBufferBuilder::SerializeForRow(change);
    if (static_cast<int64_t>(first.size()) != PlainBufferBuilder::ComputeRowSize(change)) {
        abort();  // decoded rows hold no special key values, so the size is exact
    }
    PlainBufferInputStream input(first);
    PlainBufferCodedInputStream coded(&input);
    std::shared_ptr<Row> again;
    try {
        again = coded.ReadRow();
    } catch (const QBXClientException&) {
        abort();  // the codec's own put must read back
    }
    const RowPutChange second("t", again->GetPrimaryKey(), again->GetColumns());
    if (PlainBufferBuilder::SerializeForRow(second) != first) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) {
        return 0;
    }
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        PlainBufferInputStream input(bytes);
        PlainBufferCodedInputStream coded(&input);
        try {
            for (const std::shared_ptr<Row>& row : coded.ReadRows()) {
                CheckReEncoding(*row);
            }
        } catch (const QBXClientException&) {
        }
    }
    {
        PlainBufferInputStream input(bytes);
        PlainBufferCodedInputStream coded(&input);
        try {
            CheckReEncoding(*coded.ReadRow());
        } catch (const QBXClientException&) {
        }
    }
    return 0;
}
