// Reading a listing reply of 1,000 and 10,000 file statuses, and a block-locations reply of
// 1,000 located blocks, with the namespace reply reader (parse, then every record read)
// beside a bare rapidxml parse of the same text. Both parse a fresh copy of the body each
// iteration, since parsing is in place (destructive: names and values are cut out of the
// copy and entities translated in it, which the reader needs as well).
//
// Two bare references: rapidxml's default flags (the goal's reference), and the flag the
// reader parses with (no separate text nodes; values read from the elements). Which of the
// two is faster depends on where the allocator puts the body and the node blocks.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <rapidxml/rapidxml.hpp>
#include <string>

#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wfs-common-nextarch/ccapi/WfsLocatedBlocksInfo.h"
#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"

namespace {

// Every iteration allocates and frees megabytes (body copy, node blocks, records). With the
// allocator's default thresholds, whether they come back as fresh pages (page faults and
// zeroing, up to half the time of a run) depends on the order the benchmarks run in and on
// what ran before. Fixed thresholds keep the memory mapped, so every benchmark here is
// measured on its own work, the references included.
const bool kFixedAllocatorThresholds = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest it takes
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
}();

std::string listingReply(int count) {
    std::string body = "<response><fileStatuses>";
    for (int i = 0; i < count; ++i) {
        body += "<status><fileId>" + std::to_string(16385 + i) + "</fileId><length>" + std::to_string(i * 4096) +
                "</length><path>file-" + std::to_string(i) +
                "</path><permission>420</permission><hasAcl>false</hasAcl><owner>hdfs</owner>"
                "<ownerGroup>supergroup</ownerGroup><mtime>1700000000000</mtime><atime>1700000000000</atime>"
                "<isDir>false</isDir><storagePolicy>0</storagePolicy><fsState>0</fsState>"
                "<storageState>0</storageState><childNum>0</childNum><blockSize>134217728</blockSize>"
                "<deltaGeneration>0</deltaGeneration><backendLocation>.tqrdata</backendLocation>"
                "<replication>1</replication></status>";
    }
    return body + "</fileStatuses></response>";
}

std::string blockLocationsReply(int count) {
    std::string body =
        "<response><fileLength>" + std::to_string(int64_t{count} * 134217728) +
        "</fileLength><underConstruction>false</underConstruction><isLastBlockComplete>true</isLastBlockComplete>"
        "<fileId>16385</fileId><blocks>";
    for (int i = 0; i < count; ++i) {
        body += "<block><extendedBlock><poolId>BP-1-127.0.0.1-1700000000000</poolId><blockId>" +
                std::to_string(1073741825 + i) +
                "</blockId><generationStamp>1001</generationStamp><numBytes>134217728</numBytes>"
                "<backendType>1</backendType><backendLocation>.tqrdata</backendLocation></extendedBlock>"
                "<blockToken><identifier>aWRlbnRpZmllcg==</identifier><password>cGFzc3dvcmQ=</password>"
                "<kind>HDFS_BLOCK_TOKEN</kind><service></service></blockToken><offset>" +
                std::to_string(int64_t{i} * 134217728) + "</offset><corrupt>false</corrupt></block>";
    }
    return body + "</blocks></response>";
}

void BM_ReaderBlockLocations(benchmark::State& state) {
    const std::string text = blockLocationsReply(static_cast<int>(state.range(0)));
    auto reader = std::make_unique<WfsResponseXml>();
    for (auto _ : state) {
        auto body = std::make_shared<std::string>(text);
        std::shared_ptr<WfsLocatedBlocksInfo> info;
        if (!reader->parseResponse(body)->ok() || !reader->getLocatedBlocks(reader->getResponseNode(), info)->ok()) {
            state.SkipWithError("block locations did not read");
            break;
        }
        benchmark::DoNotOptimize(info.get());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_ReaderListing(benchmark::State& state) {
    const std::string text = listingReply(static_cast<int>(state.range(0)));
    auto reader = std::make_unique<WfsResponseXml>();
    for (auto _ : state) {
        auto body = std::make_shared<std::string>(text);
        auto list = std::make_shared<WfsResponseXml::FileStatusList>();
        if (!reader->parseResponse(body)->ok() || !reader->getFileStatuses(nullptr, list)->ok()) {
            state.SkipWithError("listing did not read");
            break;
        }
        benchmark::DoNotOptimize(list->size());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// The reader's parse alone, to tell its share from the reading of the records.
void BM_ReaderParseOnly(benchmark::State& state) {
    const std::string text = listingReply(static_cast<int>(state.range(0)));
    auto reader = std::make_unique<WfsResponseXml>();
    for (auto _ : state) {
        auto body = std::make_shared<std::string>(text);
        if (!reader->parseResponse(body)->ok()) {
            state.SkipWithError("listing did not parse");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
// The floor: rapidxml's own parse of the same bytes, nothing read.
template <int Flags>
void bareParse(benchmark::State& state, const std::string& text) {
    auto document = std::make_unique<rapidxml::xml_document<char>>();
    for (auto _ : state) {
        std::string body = text;
        document->clear();
        document->parse<Flags>(body.data());
        benchmark::DoNotOptimize(document->first_node());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_BareRapidxmlParse(benchmark::State& state) {
    bareParse<0>(state, listingReply(static_cast<int>(state.range(0))));
}

void BM_BareRapidxmlParseNoDataNodes(benchmark::State& state) {
    bareParse<rapidxml::parse_no_data_nodes>(state, listingReply(static_cast<int>(state.range(0))));
}

void BM_BareRapidxmlParseBlockLocations(benchmark::State& state) {
    bareParse<0>(state, blockLocationsReply(static_cast<int>(state.range(0))));
}

void BM_BareRapidxmlParseNoDataNodesBlockLocations(benchmark::State& state) {
    bareParse<rapidxml::parse_no_data_nodes>(state, blockLocationsReply(static_cast<int>(state.range(0))));
}

}  // namespace

BENCHMARK(BM_ReaderListing)->Arg(1000)->Arg(10000);
BENCHMARK(BM_ReaderParseOnly)->Arg(1000)->Arg(10000);
BENCHMARK(BM_BareRapidxmlParse)->Arg(1000)->Arg(10000);
BENCHMARK(BM_ReaderBlockLocations)->Arg(1000);
BENCHMARK(BM_BareRapidxmlParseBlockLocations)->Arg(1000);
BENCHMARK(BM_BareRapidxmlParseNoDataNodes)->Arg(1000)->Arg(10000);
BENCHMARK(BM_BareRapidxmlParseNoDataNodesBlockLocations)->Arg(1000);
