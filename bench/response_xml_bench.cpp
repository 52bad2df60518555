// Reading a listing reply of 1,000 and 10,000 file statuses, and a block-locations reply of
// 1,000 located blocks, with the namespace reply reader (parse, then every record read)
// beside a bare rapidxml parse of the same text. Each reply comes in two shapes: fields in
// the order the server writes them with plain values, and fields in another order (each
// element's children reversed) with varied values and percent-encoded UTF-8 paths. Both parse a fresh copy of the body
// each iteration, since parsing is in place (destructive: names and values are cut out of the copy and entities
// translated in it, which the reader needs as well).
//
// Two bare references: rapidxml's default flags (the goal's reference), and the flag the
// reader parses with (no separate text nodes; values read from the elements). Which of the
// two is faster depends on where the allocator puts the body and the node blocks.
//
// BM_BlockLocationsReaderOverBare runs the block-locations reader and the default-flag bare
// parse in the same loop, each timed on the thread's CPU clock (see there). Run apart, in
// their own loops, each side reuses its own memory from one iteration to the next, and the
// bare parse alone is up to a fifth faster than after the reader has used the caches; the
// ratio of the two loops apart and the one of the pairs differ by up to 0.15, either way as
// the machine's load changes, so both are to be reported (the loops apart interleaved with
// --benchmark_enable_random_interleaving).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <memory>
#include <rapidxml/rapidxml.hpp>
#include <string>
#include <vector>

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

// The elements of one parent, in the given order or reversed.
std::string elements(std::vector<std::string> children, bool reversed) {
    if (reversed) std::reverse(children.begin(), children.end());
    std::string out;
    for (const auto& child : children) out += child;
    return out;
}

std::string field(const char* name, const std::string& value) {
    return std::string("<") + name + ">" + value + "</" + name + ">";
}

// Shape 0: declared order, plain values; shape 1: reversed order, varied values and
// percent-encoded UTF-8 paths.
std::string listingReply(int count, int shape = 0) {
    const bool varied = shape == 1;
    std::string body = "<response><fileStatuses>";
    for (int i = 0; i < count; ++i) {
        const std::string path =
            varied ? "%E6%97%A5%E5%BF%97-" + std::to_string(i) + "-donn%C3%A9es%20" + std::to_string(i * 7919 % 100003)
                   : "file-" + std::to_string(i);
        const std::string time = std::to_string(1700000000000LL + (varied ? int64_t{i} * 86399 : 0));
        body += "<status>" +
                elements(
                    {field("fileId", std::to_string(16385 + i)), field("length", std::to_string(i * 4096)),
                     field("path", path), field("permission", varied ? std::to_string(420 + i % 64) : "420"),
                     field("hasAcl", varied && i % 5 == 0 ? "true" : "false"),
                     field("owner", varied ? "user" + std::to_string(i % 13) : "hdfs"),
                     field("ownerGroup", varied ? "group" + std::to_string(i % 7) : "supergroup"), field("mtime", time),
                     field("atime", time), field("isDir", i % 9 == 0 && varied ? "true" : "false"),
                     field("storagePolicy", "0"), field("fsState", "0"), field("storageState", "0"),
                     field("childNum", varied ? std::to_string(i % 17) : "0"), field("blockSize", "134217728"),
                     field("deltaGeneration", "0"), field("backendLocation", ".tqrdata"),
                     field("replication", varied ? std::to_string(1 + i % 3) : "1")},
                    varied) +
                "</status>";
    }
    return body + "</fileStatuses></response>";
}

std::string blockLocationsReply(int count, int shape = 0) {
    const bool reversed = shape == 1;
    std::string body =
        "<response><fileLength>" + std::to_string(int64_t{count} * 134217728) +
        "</fileLength><underConstruction>false</underConstruction><isLastBlockComplete>true</isLastBlockComplete>"
        "<fileId>16385</fileId><blocks>";
    for (int i = 0; i < count; ++i) {
        const std::string extended =
            elements({field("poolId", "BP-1-127.0.0.1-1700000000000"), field("blockId", std::to_string(1073741825 + i)),
                      field("generationStamp", std::to_string(1001 + (reversed ? i : 0))),
                      field("numBytes", "134217728"), field("backendType", "1"), field("backendLocation", ".tqrdata")},
                     reversed);
        const std::string token =
            elements({field("identifier", reversed ? "aWRlbnRpZmllci" + std::to_string(i) + "==" : "aWRlbnRpZmllcg=="),
                      field("password", "cGFzc3dvcmQ="), field("kind", "HDFS_BLOCK_TOKEN"), "<service></service>"},
                     reversed);
        body += "<block>" +
                elements({field("extendedBlock", extended), field("blockToken", token),
                          field("offset", std::to_string(int64_t{i} * 134217728)), field("corrupt", "false")},
                         reversed) +
                "</block>";
    }
    return body + "</blocks></response>";
}

const char* kShapeNames[2] = {"declared_order", "other_order_utf8"};

void BM_ReaderBlockLocations(benchmark::State& state) {
    const std::string text = blockLocationsReply(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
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
    state.SetLabel(kShapeNames[state.range(1)]);
}

void BM_ReaderListing(benchmark::State& state) {
    const std::string text = listingReply(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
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
    state.SetLabel(kShapeNames[state.range(1)]);
}

// The reader's parse alone, to tell its share from the reading of the records.
void BM_ReaderParseOnly(benchmark::State& state) {
    const std::string text = listingReply(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    auto reader = std::make_unique<WfsResponseXml>();
    for (auto _ : state) {
        auto body = std::make_shared<std::string>(text);
        if (!reader->parseResponse(body)->ok()) {
            state.SkipWithError("listing did not parse");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    state.SetLabel(kShapeNames[state.range(1)]);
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
    state.SetLabel(kShapeNames[state.range(1)]);
}

void BM_BareRapidxmlParse(benchmark::State& state) {
    bareParse<0>(state, listingReply(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
}

void BM_BareRapidxmlParseNoDataNodes(benchmark::State& state) {
    bareParse<rapidxml::parse_no_data_nodes>(
        state, listingReply(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
}

void BM_BareRapidxmlParseBlockLocations(benchmark::State& state) {
    bareParse<0>(state, blockLocationsReply(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
}

void BM_BareRapidxmlParseNoDataNodesBlockLocations(benchmark::State& state) {
    bareParse<rapidxml::parse_no_data_nodes>(
        state, blockLocationsReply(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
}

// The goal's ratio measured in pairs: each iteration reads the block-locations reply with
// the reader (parse, then every record read, then the records released) and parses the same
// text bare with rapidxml's default flags, each side timed on the thread's CPU clock and the
// side that goes first alternating. Both sides see the same load at nearly the same moment,
// so the ratio of their sums holds steady where the time of either alone varies by a fifth
// from one repetition to the next on a loaded machine. Counters: the CPU time per reply of
// each side (us) and their ratio.
void BM_BlockLocationsReaderOverBare(benchmark::State& state) {
    const std::string text = blockLocationsReply(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    auto reader = std::make_unique<WfsResponseXml>();
    auto document = std::make_unique<rapidxml::xml_document<char>>();
    auto threadCpuNs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
    };
    auto readerSide = [&] {
        auto body = std::make_shared<std::string>(text);
        std::shared_ptr<WfsLocatedBlocksInfo> info;
        if (!reader->parseResponse(body)->ok() || !reader->getLocatedBlocks(reader->getResponseNode(), info)->ok() ||
            info->getLocatedBlocks()->size() != static_cast<size_t>(state.range(0))) {
            return false;
        }
        benchmark::DoNotOptimize(info.get());
        return true;
    };
    auto bareSide = [&] {
        std::string body = text;
        document->clear();
        document->parse<0>(body.data());
        benchmark::DoNotOptimize(document->first_node());
    };
    int64_t readerNs = 0, bareNs = 0;
    bool readerFirst = false;
    for (auto _ : state) {
        readerFirst = !readerFirst;
        if (!readerFirst) {
            const int64_t t0 = threadCpuNs();
            bareSide();
            bareNs += threadCpuNs() - t0;
        }
        const int64_t t0 = threadCpuNs();
        const bool ok = readerSide();
        readerNs += threadCpuNs() - t0;
        if (!ok) {
            state.SkipWithError("block locations did not read");
            break;
        }
        if (readerFirst) {
            const int64_t t1 = threadCpuNs();
            bareSide();
            bareNs += threadCpuNs() - t1;
        }
    }
    const double n = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["reader_us"] = static_cast<double>(readerNs) / n / 1000;
    state.counters["bare_us"] = static_cast<double>(bareNs) / n / 1000;
    state.counters["ratio"] = bareNs > 0 ? static_cast<double>(readerNs) / static_cast<double>(bareNs) : 0;
    state.SetLabel(kShapeNames[state.range(1)]);
}

}  // namespace

BENCHMARK(BM_BlockLocationsReaderOverBare)->ArgsProduct({{1000}, {0, 1}});
BENCHMARK(BM_ReaderListing)->ArgsProduct({{1000, 10000}, {0, 1}});
BENCHMARK(BM_ReaderParseOnly)->ArgsProduct({{1000, 10000}, {0, 1}});
BENCHMARK(BM_BareRapidxmlParse)->ArgsProduct({{1000, 10000}, {0, 1}});
BENCHMARK(BM_ReaderBlockLocations)->ArgsProduct({{1000}, {0, 1}});
BENCHMARK(BM_BareRapidxmlParseBlockLocations)->ArgsProduct({{1000}, {0, 1}});
BENCHMARK(BM_BareRapidxmlParseNoDataNodes)->ArgsProduct({{1000, 10000}, {0, 1}});
BENCHMARK(BM_BareRapidxmlParseNoDataNodesBlockLocations)->ArgsProduct({{1000}, {0, 1}});
