// The wide-table client's plain-buffer row codec beside copying the same bytes, and its
// CRC-8 beside a bare table loop over the same buffer.
//
// Row/Encode: a put of one 1 KiB row (a string key and a binary column, about 1 KiB in
// all) serialised by the builder. Row/Decode: the same bytes read back into a row.
// Row/Memcpy: the same number of bytes copied into a buffer of that size.
// Crc8/Codec and Crc8/BareLoop: CRC-8 over 1 KiB and 64 KiB.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "wirax-cloud/core/qbx/coreimpl/plain_buffer_builder.h"
#include "wirax-cloud/core/qbx/coreimpl/plain_buffer_coded_stream.h"
#include "wirax-cloud/core/qbx/coreimpl/plain_buffer_crc8.h"

using namespace tavlon::lorvane;

namespace {

std::string RandomBytes(size_t size) {
    std::mt19937 random(42);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random());
    }
    return bytes;
}

RowPutChange OneKibRow() {
    PrimaryKey key;
    key.AddPrimaryKeyColumn("PK_FILE_IDENTIFIER", PrimaryKeyValue(Blob(RandomBytes(32))));
    RowPutChange change("t", key);
    change.AddColumn("VALUE", ColumnValue(Blob(RandomBytes(1024 - 32 - 64))), 1700000000000);
    return change;
}

void RowEncode(benchmark::State& state) {
    const RowPutChange change = OneKibRow();
    size_t bytes = 0;
    for (auto _ : state) {
        std::string encoded = PlainBufferBuilder::SerializeForRow(change);
        bytes = encoded.size();
        benchmark::DoNotOptimize(encoded);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["row_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(RowEncode)->Name("Row/Encode");

void RowDecode(benchmark::State& state) {
    const std::string encoded = PlainBufferBuilder::SerializeForRow(OneKibRow());
    for (auto _ : state) {
        PlainBufferInputStream input(encoded);
        PlainBufferCodedInputStream coded(&input);
        auto row = coded.ReadRow();
        benchmark::DoNotOptimize(row);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * encoded.size()));
}
BENCHMARK(RowDecode)->Name("Row/Decode");

void RowMemcpy(benchmark::State& state) {
    const std::string encoded = PlainBufferBuilder::SerializeForRow(OneKibRow());
    for (auto _ : state) {
        // A fresh buffer each time, as the codec makes one per row.
        std::string copy(encoded.size(), '\0');
        std::memcpy(copy.data(), encoded.data(), encoded.size());
        benchmark::DoNotOptimize(copy);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * encoded.size()));
}
BENCHMARK(RowMemcpy)->Name("Row/Memcpy");

void Crc8Codec(benchmark::State& state) {
    const std::string bytes = RandomBytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(PlainBufferCrc8::CrcString(0, bytes));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(Crc8Codec)->Name("Crc8/Codec")->Arg(1024)->Arg(65536);

void Crc8BareLoop(benchmark::State& state) {
    std::array<uint8_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned c = i;
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 0x80) != 0 ? ((c << 1) ^ 0x07) & 0xFF : (c << 1) & 0xFF;
        }
        table[i] = static_cast<uint8_t>(c);
    }
    const std::string bytes = RandomBytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        uint8_t crc = 0;
        for (unsigned char b : bytes) {
            crc = table[crc ^ b];
        }
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(Crc8BareLoop)->Name("Crc8/BareLoop")->Arg(1024)->Arg(65536);

}  // namespace
