// Reading files through the file input stream from the loopback emulators, each beside a
// reference on the same objects:
//  - a 1 GiB file of 8 blocks read sequentially in 1 MiB reads into one caller's buffer
//    (the stream's read-ahead GETs 4 MiB pieces, many in flight, into IO buffer pages and
//    copies them out), beside libcurl GETs of the same 8 block objects, whole, one after
//    another on one kept connection, each byte dropped in libcurl's receive buffer (goals:
//    at least the reference's rate, process CPU within 1.5x its, at most 5,000 page faults
//    per 1 GiB); beside them the same objects as 4 MiB ranged GETs one after another (the
//    object store emulator's cost per request at the stream's GET size), and the stream with
//    one read-ahead setting changed from the default profile: largest download piece,
//    download splits, trigger distance, smallest window (no goal: they show what each
//    setting costs or saves). The stream and the whole-object GETs also run against nginx
//    serving the same blocks from files ("FastServer": what is left is the client's own
//    cost), and there libcurl also runs copying every byte into 64 MiB of memory
//    ("IntoMemory": the cost of landing the bytes in memory the cache cannot hold, as the
//    stream's pages are; no goal). Each side counts its process CPU and page faults (fresh
//    memory touched) over all its reads, over its first read alone ("first read", with its
//    wall time) and over the reads after the first ("later reads": the first read in a
//    process maps the page memory its later reads reuse), and, on the emulator, the GETs it
//    received. Every block object is read once before anything is
//    timed (the emulator's first answer of an object costs more than its later ones);
//  - 1,000 positional 4 KiB reads at scattered offsets, beside one ranged libcurl GET each
//    (no goal: it shows what the stream adds to each request);
//  - 1,000 ranges in one 64 MiB stretch as one vectored read, beside the same ranges as
//    1,000 positional reads (GETs sent counted by the object store on both sides; goal:
//    fewer GETs and less time);
//  - 4 KiB positional reads of a file with a delta generation beside the same reads of a
//    plain file of the same size (goal: within 2x). With the default sync interval of 0 each
//    read of the delta file asks the namespace for the block map first; the block-location
//    call alone is timed as the floor of that reload. Both file cases count, over 100 reads
//    outside the timed loop, the block-location calls, the status requests (HEAD: a slice
//    reader being set up) and the GETs of each read.
// Every time and rate is over wall time (the reading is done by the stream's download
// coroutines and the HTTP client's threads, not by the thread that calls read); the CPU
// column is the whole process's, and the sequential reads also count it per 1 GiB, with the
// process's context switches and, on the emulator, the emulator process's own CPU (which
// sets the pace there: it serves one request at a time).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "testing/cpp/NginxProcess.h"
#include "testing/cpp/RequestJournal.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/WfsBuiltinKinds.h"
#include "wfs-client-nextarch/core/io/WfsFileInputStream.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetBlockLocationsCall.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoLoginUser.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoPreadRange.h"
#include "wirax-store/core/WdoPrefetcherProfile.h"
#include "wirax-store/core/WdoStoreRepository.h"
#include "wirax-store/core/WdoStoreService.h"

namespace {

constexpr int64_t kBlock = 128LL << 20;
constexpr int kBlocks = 8;
constexpr int64_t kFile = kBlock * kBlocks;
constexpr int64_t kSmall = 8LL << 20;
constexpr int kRanges = 1000;
constexpr int64_t kRange = 4096;

std::shared_ptr<std::string> benchText(const std::string& text) { return std::make_shared<std::string>(text); }

struct Emulators {
    wirax::testing::EmulatorProcess names{"namespace_service.py"};
    wirax::testing::EmulatorProcess objects{"object_store.py"};
    std::shared_ptr<WfsStoreSystem> store;

    Emulators() {
        if (!names.start().empty() || !objects.start().empty()) throw std::runtime_error("emulators did not start");
        objects.request("POST", "/__control/buckets", "[\"bench\"]");
        names.request(
            "POST", "/__control/access",
            R"({"accessInfo": {"dataUri": "kvy://bench/data", "dataEndpoint": ")" + objects.endpoint() + R"("}})");
        // Bodies are a 64-byte text repeated: cheap to seed, not all one byte value.
        const std::string unit = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+/";
        std::string blocks;
        std::string files = R"({"bucket": "bench", "files": [)";
        for (int i = 0; i < kBlocks; ++i) {
            const auto id = std::to_string(100 + i);
            blocks += (i ? "," : "") + std::string(R"({"blockId": )") + id + R"(, "numBytes": )" +
                      std::to_string(kBlock) + "}";
            files += (i ? "," : "") + std::string(R"({"key": "data/.tqrdata/)") + id + R"(", "body": ")" + unit +
                     R"(", "repeat": )" + std::to_string(kBlock / 64) + "}";
        }
        files += R"(, {"key": "data/.tqrdata/200", "body": ")" + unit + R"(", "repeat": )" +
                 std::to_string(kSmall / 64) + "}";
        files += R"(, {"key": "data/.tqrdata/201", "body": ")" + unit + R"(", "repeat": )" +
                 std::to_string(kSmall / 64) + "}";
        files += R"(, {"key": "data/.tqrdata/17000.delta/2/0", "body": ")" + unit + R"(", "repeat": )" +
                 std::to_string(kSmall / 2 / 64) + "}]}";
        // 1 GiB of bodies is built by the emulator: give it more than the default 10 s on a
        // loaded machine.
        if (wirax::testing::httpExchange(objects.port(), "POST", "/__control/files", files, {}, 180000).status != 200) {
            throw std::runtime_error("seeding the objects failed");
        }
        const std::string inodes = R"([{"path": "/big", "length": )" + std::to_string(kFile) + R"(, "blocks": [)" +
                                   blocks + R"(]}, {"path": "/plain", "length": )" + std::to_string(kSmall) +
                                   R"(, "blocks": [{"blockId": 200, "numBytes": )" + std::to_string(kSmall) +
                                   R"(}]}, {"path": "/delta", "fileId": 17000, "length": )" + std::to_string(kSmall) +
                                   R"(, "blocks": [{"blockId": 201, "numBytes": )" + std::to_string(kSmall) +
                                   R"(}], "deltas": [{"generationStamp": 2, "blocks": [{"fileOffset": )" +
                                   std::to_string(kSmall / 4) + R"(, "numBytes": )" + std::to_string(kSmall / 2) +
                                   R"(, "backendType": 1}]}]}])";
        if (names.request("POST", "/__control/inodes", inodes).status != 200) {
            throw std::runtime_error("seeding the inodes failed");
        }
        WfsBuiltinKinds::registerAll();
        store = makeStore(objects.endpoint());
    }

    // A store of the namespace emulator whose block objects are read from `dataEndpoint`.
    std::shared_ptr<WfsStoreSystem> makeStore(const std::string& dataEndpoint) {
        auto config = std::make_shared<WfsStoreConfig>();
        config->storeUri = benchText("tqr://ns1." + names.endpoint() + "/");
        config->loginUser = std::make_shared<WdoLoginUser>(benchText("alice"));
        for (const auto& [k, v] : std::map<std::string, std::string>{{"accessKeyId", "test-ak"},
                                                                     {"accessKeySecret", "test-sk"},
                                                                     {"second.level.domain.enable", "true"},
                                                                     {"region", "cn-test"},
                                                                     {"tmp.data.cleaner.enable", "false"},
                                                                     {"data.endpoint", dataEndpoint}}) {
            config->setString("fs.tqr." + k, v);
        }
        auto ctx = std::make_shared<WdoHandleCtx>();
        auto made = std::dynamic_pointer_cast<WfsStoreSystem>(
            WdoStoreService::getInstance()->getRepository()->getStore(ctx, config));
        if (!made) throw std::runtime_error("store did not start");
        return made;
    }

    std::shared_ptr<WfsFileInputStream> open(const std::string& path, std::shared_ptr<WfsStoreSystem> from = nullptr) {
        auto stream = std::make_shared<WfsFileInputStream>();
        auto ctx = std::make_shared<WfsStoreHandleCtx>();
        stream->open(ctx, from ? from : store, benchText(path), false, std::make_shared<WdoOperationOptions>(),
                     benchText("bench"));
        if (!ctx->isOk()) throw std::runtime_error("open " + path + ": " + ctx->getWfsStatus()->toString());
        return stream;
    }
    // The object store's journal (it keeps the last 10,000 requests: counts are taken over
    // short stretches, and the vectored benchmark runs first).
    wirax::testing::RequestJournal journal() {
        auto parsed = wirax::testing::RequestJournal::parse(objects.request("GET", "/__control/requests").body);
        if (!parsed) throw std::runtime_error("the object store's journal could not be read");
        return std::move(*parsed);
    }
    // Requests of `method` to block or delta objects after `mark` (a journal's mark()).
    int64_t dataRequestsAfter(uint64_t mark, const std::string& method) {
        auto later = journal().where([&](const wirax::testing::JournalEntry& entry) {
            return entry.seq >= mark && entry.method == method &&
                   entry.decodedPath().find("data/.tqrdata/") != std::string::npos;
        });
        return static_cast<int64_t>(later.size());
    }
    int64_t blockLocationCalls() {
        auto answer = names.request("GET", "/__control/rpcs");
        const std::string key = "\"getBlockLocations\": ";
        const size_t at = answer.body.rfind(key);
        return at == std::string::npos ? 0 : std::stoll(answer.body.substr(at + key.size()));
    }
};

std::vector<int64_t> scatteredOffsets(int64_t within) {
    std::mt19937_64 random(7);
    std::vector<int64_t> offsets(kRanges);
    for (auto& offset : offsets) {
        offset = static_cast<int64_t>(random() % static_cast<uint64_t>(within - kRange));
    }
    return offsets;
}

// libcurl on one kept connection, signing each request with its own S3 V4 signer.
class CurlReader {
public:
    explicit CurlReader(std::string endpoint) : endpoint_(std::move(endpoint)), handle_(curl_easy_init()) {
        curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle_, CURLOPT_AWS_SIGV4, "aws:amz:cn-test:s3");
        curl_easy_setopt(handle_, CURLOPT_USERPWD, "test-ak:test-sk");
        // The object store checks the payload hash of every signed request: an empty body's.
        headers_ = curl_slist_append(
            nullptr, "x-amz-content-sha256: e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
        curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_);
        curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &CurlReader::sink);
        curl_easy_setopt(handle_, CURLOPT_WRITEDATA, this);
    }
    ~CurlReader() {
        curl_easy_cleanup(handle_);
        curl_slist_free_all(headers_);
    }

    // Bytes of [offset, offset + length) of the key, or of all of it for length 0.
    int64_t get(const std::string& key, int64_t offset, int64_t length) {
        const std::string url = "http://" + endpoint_ + "/bench/" + key;
        curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
        const std::string range = std::to_string(offset) + "-" + std::to_string(offset + length - 1);
        curl_easy_setopt(handle_, CURLOPT_RANGE, length > 0 ? range.c_str() : nullptr);
        received_ = 0;
        long status = 0;
        if (curl_easy_perform(handle_) != CURLE_OK ||
            curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status / 100 != 2) {
            return -1;
        }
        return received_;
    }

    // Every byte received is also copied into `ring` (cyclically), as the stream's bytes land
    // in its read-ahead memory; null: they are dropped where libcurl received them.
    void copyInto(std::vector<char>* ring) { ring_ = ring; }

private:
    static size_t sink(char* bytes, size_t size, size_t count, void* self) {
        auto* reader = static_cast<CurlReader*>(self);
        const size_t n = size * count;
        if (reader->ring_) {
            for (size_t done = 0; done < n;) {
                const size_t piece = std::min(n - done, reader->ring_->size() - reader->ringAt_);
                std::memcpy(reader->ring_->data() + reader->ringAt_, bytes + done, piece);
                done += piece;
                reader->ringAt_ = (reader->ringAt_ + piece) % reader->ring_->size();
            }
        }
        reader->received_ += static_cast<int64_t>(n);
        return n;
    }
    std::vector<char>* ring_ = nullptr;
    size_t ringAt_ = 0;
    std::string endpoint_;
    CURL* handle_;
    curl_slist* headers_ = nullptr;
    int64_t received_ = 0;
};

// The emulators, their block objects read once before any case is timed: the emulator's
// first answer of an object costs more than its later ones, and neither side should pay it.
Emulators& emulators() {
    static Emulators instance;
    static const bool warmed = [] {
        CurlReader curl(instance.objects.endpoint());
        for (int i = 0; i < kBlocks; ++i) {
            if (curl.get("data/.tqrdata/" + std::to_string(100 + i), 0, 0) != kBlock) {
                throw std::runtime_error("the block objects cannot be read");
            }
        }
        return true;
    }();
    (void)warmed;
    return instance;
}

// CPU time of the whole process (every thread: the reader, the download coroutines and the
// HTTP client's), in milliseconds.
double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Page faults of the whole process: each is a page of fresh memory touched for the first
// time (a buffer that is not reused).
double processPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_minflt + usage.ru_majflt);
}

// Context switches of the whole process, voluntary (a thread waiting) and not.
double processContextSwitches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_nvcsw + usage.ru_nivcsw);
}

// CPU time of another process (all its threads), in milliseconds; 0 when it cannot be read.
double otherProcessCpuMs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command name, which is in parentheses and may hold spaces.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    // utime and stime are the 14th and 15th fields; the 3rd (state) is the first here.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) ticks += std::stod(field);
    }
    return ticks * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Process CPU, page faults and GETs of a sequential case: over all its reads, and over the
// reads after the first (the first read of a process maps and touches the memory that later
// reads reuse; the curl side has no such memory).
class SequentialCosts {
public:
    // GETs are counted from the object store emulator's journal; none for another server.
    explicit SequentialCosts(Emulators* journalOf)
        : e_(journalOf), mark_(journalOf ? journalOf->journal().mark() : 0) {}
    // Called at the end of every read.
    void readDone() {
        if (++reads_ == 1) {
            cpuAfterFirst_ = processCpuMs();
            faultsAfterFirst_ = processPageFaults();
            firstWallMs_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
        }
    }
    void report(benchmark::State& state) const {
        const auto iterations = static_cast<double>(state.iterations());
        state.counters["process CPU ms per 1 GiB"] = (processCpuMs() - cpu_) / iterations;
        state.counters["page faults per 1 GiB"] = (processPageFaults() - faults_) / iterations;
        if (reads_ > 0) {
            state.counters["first read: wall ms"] = firstWallMs_;
            state.counters["first read: process CPU ms"] = cpuAfterFirst_ - cpu_;
            state.counters["first read: page faults"] = faultsAfterFirst_ - faults_;
        }
        if (reads_ > 1) {
            const auto later = static_cast<double>(reads_ - 1);
            state.counters["later reads: process CPU ms per 1 GiB"] = (processCpuMs() - cpuAfterFirst_) / later;
            state.counters["later reads: page faults per 1 GiB"] = (processPageFaults() - faultsAfterFirst_) / later;
        }
        const double switches = processContextSwitches() - switches_;
        state.counters["process context switches per 1 GiB"] = switches / iterations;
        if (e_) {
            state.counters["emulator CPU ms per 1 GiB"] =
                (otherProcessCpuMs(e_->objects.pid()) - serverCpu_) / iterations;
            const auto gets = static_cast<double>(e_->dataRequestsAfter(mark_, "GET"));
            state.counters["GETs per 1 GiB"] = gets / iterations;
            if (gets > 0) state.counters["process context switches per GET"] = switches / gets;
        }
        state.SetBytesProcessed(state.iterations() * kFile);
    }

private:
    Emulators* e_;
    const uint64_t mark_;
    const double serverCpu_ = e_ ? otherProcessCpuMs(e_->objects.pid()) : 0;
    const double cpu_ = processCpuMs();
    const double faults_ = processPageFaults();
    const double switches_ = processContextSwitches();
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    double firstWallMs_ = 0;
    double cpuAfterFirst_ = 0;
    double faultsAfterFirst_ = 0;
    int64_t reads_ = 0;
};

// Reads /big from start to end in 1 MiB reads, `profile` (the default read-ahead profile)
// changed by `tweak` for the streams opened here and restored afterwards; the blocks come
// from the object store emulator, or from `fast` when given.
void sequentialRead(benchmark::State& state, const std::function<void(WdoPrefetcherProfile&)>& tweak,
                    std::shared_ptr<WfsStoreSystem> fast = nullptr) {
    auto& e = emulators();
    const auto store = fast ? fast : e.store;
    auto& profile = store->getWfsStoreContext()->getConfig()->prefetcherOptions;
    const WdoPrefetcherProfile saved = profile;
    tweak(profile);
    std::string buffer(1 << 20, '\0');
    SequentialCosts costs(fast ? nullptr : &e);
    for (auto _ : state) {
        auto stream = e.open("/big", store);
        auto ctx = std::make_shared<WfsStoreHandleCtx>();
        int64_t total = 0;
        for (int64_t n = 0; n >= 0 && ctx->isOk(); total += std::max<int64_t>(n, 0)) {
            stream->read(ctx, buffer.data(), static_cast<int64_t>(buffer.size()), n);
        }
        if (!ctx->isOk() || total != kFile) {
            profile = saved;
            return state.SkipWithError("short or failed read");
        }
        stream->close(ctx);
        stream.reset();
        costs.readDone();
    }
    costs.report(state);
    profile = saved;
}

void BM_StreamSequential1GiB(benchmark::State& state) {
    sequentialRead(state, [](WdoPrefetcherProfile&) {});
}

// The default profile with a larger largest download piece (argument: MiB), so that the same
// window goes out as fewer, larger GETs.
void BM_StreamSequential1GiBDownloadBlockMax(benchmark::State& state) {
    sequentialRead(
        state, [&](WdoPrefetcherProfile& p) { p.downloadBlockSizeMax = static_cast<int32_t>(state.range(0) << 20); });
}

// The default profile with more download splits (argument): a range shorter than splits x the
// largest piece is cut into that many equal pieces.
void BM_StreamSequential1GiBDownloadSplits(benchmark::State& state) {
    sequentialRead(state, [&](WdoPrefetcherProfile& p) { p.downloadSplits = static_cast<int32_t>(state.range(0)); });
}

// The default profile with a larger trigger distance (argument: percent of the window): the
// next window is fired when the reader is that far from the end of the last one.
void BM_StreamSequential1GiBDistanceRatio(benchmark::State& state) {
    sequentialRead(state,
                   [&](WdoPrefetcherProfile& p) { p.distanceRatio = static_cast<double>(state.range(0)) / 100; });
}

// The default profile with a larger smallest window (argument: MiB): the first step up from a
// cold start goes straight to it.
void BM_StreamSequential1GiBPrefetchSizeMin(benchmark::State& state) {
    sequentialRead(state,
                   [&](WdoPrefetcherProfile& p) { p.prefetchSizeMin = static_cast<int32_t>(state.range(0) << 20); });
}

// The 8 block objects as whole-object GETs, one after another on one kept connection, the
// bytes dropped, or also copied into `ring` when given.
void curlSequential(benchmark::State& state, const std::string& endpoint, Emulators* journalOf,
                    std::vector<char>* ring = nullptr) {
    CurlReader curl(endpoint);
    curl.copyInto(ring);
    if (ring) std::fill(ring->begin(), ring->end(), '\0');  // mapped before the timing
    SequentialCosts costs(journalOf);
    for (auto _ : state) {
        int64_t total = 0;
        for (int i = 0; i < kBlocks; ++i) {
            total += curl.get("data/.tqrdata/" + std::to_string(100 + i), 0, 0);
        }
        if (total != kFile) {
            return state.SkipWithError("curl read failed");
        }
        costs.readDone();
    }
    costs.report(state);
}

void BM_CurlSequential1GiB(benchmark::State& state) {
    auto& e = emulators();
    curlSequential(state, e.objects.endpoint(), &e);
}

// The same read and the same GETs with the block objects served by nginx from files (the
// page cache, sent with sendfile) instead of the emulator, whose Python serving of each
// ranged GET (a copy of the range, under one interpreter lock) bounds the stream's many
// 4 MiB GETs before it bounds one whole-object GET: here what is left is the client's cost.
// nginx checks no signature; the namespace is still the emulator's.
struct FastServer {
    wirax::testing::NginxProcess nginx{
        "    sendfile on;\n"
        "    keepalive_requests 1000000;\n"
        "    location /bench/ { alias @ROOT@/; }\n"};
    std::shared_ptr<WfsStoreSystem> store;

    FastServer() {
        const std::string unit = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+/";
        std::string body;
        body.reserve(kBlock);
        while (static_cast<int64_t>(body.size()) < kBlock) body += unit;
        for (int i = 0; i < kBlocks; ++i) nginx.putFile("data/.tqrdata/" + std::to_string(100 + i), body);
        if (const auto error = nginx.start(); !error.empty()) throw std::runtime_error(error);
        const std::string endpoint = "127.0.0.1:" + std::to_string(nginx.port());
        store = emulators().makeStore(endpoint);
        // The files are read once so that both sides find them in the page cache.
        if (CurlReader(endpoint).get("data/.tqrdata/100", 0, 0) != kBlock) {
            throw std::runtime_error("nginx does not serve the blocks");
        }
        for (int i = 1; i < kBlocks; ++i) CurlReader(endpoint).get("data/.tqrdata/" + std::to_string(100 + i), 0, 0);
    }
    std::string endpoint() const { return "127.0.0.1:" + std::to_string(nginx.port()); }
};

FastServer& fastServer() {
    static FastServer server;
    return server;
}

void BM_StreamSequential1GiBFastServer(benchmark::State& state) {
    sequentialRead(
        state, [](WdoPrefetcherProfile&) {}, fastServer().store);
}

void BM_CurlSequential1GiBFastServer(benchmark::State& state) {
    curlSequential(state, fastServer().endpoint(), nullptr);
}

// The same GETs with every byte also copied into 64 MiB of memory (a read-ahead window of
// 16 pieces of 4 MiB), so that the reference, like the stream, puts 1 GiB in memory that
// the cache cannot hold instead of dropping it in libcurl's 16 KiB receive buffer. No goal:
// it shows what landing the bytes in memory costs beside the GETs themselves.
void BM_CurlSequential1GiBFastServerIntoMemory(benchmark::State& state) {
    std::vector<char> ring(64 << 20);
    curlSequential(state, fastServer().endpoint(), nullptr, &ring);
}

// The same 8 objects as ranged GETs of the given MiB one after another on one kept
// connection: the object store's cost per request at the stream's GET size, with nothing
// in flight beside it.
void BM_CurlSequential1GiBRanged(benchmark::State& state) {
    auto& e = emulators();
    CurlReader curl(e.objects.endpoint());
    const int64_t piece = state.range(0) << 20;
    SequentialCosts costs(&e);
    for (auto _ : state) {
        int64_t total = 0;
        for (int i = 0; i < kBlocks; ++i) {
            for (int64_t at = 0; at < kBlock; at += piece) {
                total += curl.get("data/.tqrdata/" + std::to_string(100 + i), at, std::min(piece, kBlock - at));
            }
        }
        if (total != kFile) {
            return state.SkipWithError("curl read failed");
        }
        costs.readDone();
    }
    costs.report(state);
}

void BM_StreamPositional1000x4KiB(benchmark::State& state) {
    auto& e = emulators();
    auto stream = e.open("/big");
    const auto offsets = scatteredOffsets(kFile);
    std::string buffer(kRange, '\0');
    for (auto _ : state) {
        for (int64_t offset : offsets) {
            auto ctx = std::make_shared<WfsStoreHandleCtx>();
            int64_t n = 0;
            stream->read(ctx, offset, buffer.data(), kRange, n);
            if (!ctx->isOk() || n != kRange) {
                return state.SkipWithError("positional read failed");
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kRanges);
}

void BM_CurlPositional1000x4KiB(benchmark::State& state) {
    auto& e = emulators();
    CurlReader curl(e.objects.endpoint());
    const auto offsets = scatteredOffsets(kFile);
    for (auto _ : state) {
        for (int64_t offset : offsets) {
            const std::string key = "data/.tqrdata/" + std::to_string(100 + offset / kBlock);
            const int64_t inBlock = offset % kBlock;
            const int64_t length = std::min(kRange, kBlock - inBlock);
            if (curl.get(key, inBlock, length) != length) {
                return state.SkipWithError("curl read failed");
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kRanges);
}

// The 1,000 ranges inside one 64 MiB stretch, as a columnar reader asks for its pages.
void BM_StreamVectored1000x4KiB(benchmark::State& state) {
    auto& e = emulators();
    auto stream = e.open("/big");
    const auto offsets = scatteredOffsets(64LL << 20);
    std::vector<std::string> buffers(kRanges, std::string(kRange, '\0'));
    const uint64_t mark = e.journal().mark();
    for (auto _ : state) {
        std::vector<std::shared_ptr<WdoPreadRange>> ranges;
        for (int i = 0; i < kRanges; ++i) {
            auto range = std::make_shared<WdoPreadRange>();
            range->offset = offsets[i];
            range->length = kRange;
            range->buffer = buffers[i].data();
            ranges.push_back(range);
        }
        auto ctx = std::make_shared<WfsStoreHandleCtx>();
        int64_t n = 0;
        stream->read(ctx, ranges, n);
        if (!ctx->isOk() || n != kRanges * kRange) {
            return state.SkipWithError("vectored read failed");
        }
    }
    state.counters["GETs per vectored read"] =
        static_cast<double>(e.dataRequestsAfter(mark, "GET")) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kRanges);
}

// The same 1,000 ranges as the vectored read, one positional read each.
void BM_StreamPreadPerRange1000x4KiB(benchmark::State& state) {
    auto& e = emulators();
    auto stream = e.open("/big");
    const auto offsets = scatteredOffsets(64LL << 20);
    std::string buffer(kRange, '\0');
    const uint64_t mark = e.journal().mark();
    for (auto _ : state) {
        for (int64_t offset : offsets) {
            auto ctx = std::make_shared<WfsStoreHandleCtx>();
            int64_t n = 0;
            stream->read(ctx, offset, buffer.data(), kRange, n);
            if (!ctx->isOk() || n != kRange) {
                return state.SkipWithError("positional read failed");
            }
        }
    }
    state.counters["GETs per 1,000 ranges"] =
        static_cast<double>(e.dataRequestsAfter(mark, "GET")) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kRanges);
}

void positionalSmall(benchmark::State& state, const std::string& path) {
    auto& e = emulators();
    auto stream = e.open(path);
    const auto offsets = scatteredOffsets(kSmall);
    std::string buffer(kRange, '\0');
    size_t next = 0;
    // Requests of 100 reads, counted before the timed ones (the object store's journal keeps
    // the last 10,000 requests only).
    constexpr int kCounted = 100;
    const uint64_t mark = e.journal().mark();
    const int64_t calls = e.blockLocationCalls();
    for (int i = 0; i < kCounted; ++i) {
        auto ctx = std::make_shared<WfsStoreHandleCtx>();
        int64_t n = 0;
        stream->read(ctx, offsets[next++ % offsets.size()], buffer.data(), kRange, n);
        if (!ctx->isOk() || n != kRange) {
            return state.SkipWithError("read failed");
        }
    }
    state.counters["block-location calls per read"] = static_cast<double>(e.blockLocationCalls() - calls) / kCounted;
    state.counters["HEADs per read"] = static_cast<double>(e.dataRequestsAfter(mark, "HEAD")) / kCounted;
    state.counters["GETs per read"] = static_cast<double>(e.dataRequestsAfter(mark, "GET")) / kCounted;
    for (auto _ : state) {
        auto ctx = std::make_shared<WfsStoreHandleCtx>();
        int64_t n = 0;
        stream->read(ctx, offsets[next++ % offsets.size()], buffer.data(), kRange, n);
        if (!ctx->isOk() || n != kRange) {
            return state.SkipWithError("read failed");
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PlainFilePositional4KiB(benchmark::State& state) { positionalSmall(state, "/plain"); }
void BM_DeltaFilePositional4KiB(benchmark::State& state) { positionalSmall(state, "/delta"); }

// The reload of a delta file's block map alone: one block-location call for the window the
// stream asks for (prefetchsize x default.blocksize), answered with the file's block and
// generation.
void BM_DeltaFileBlockLocationCall(benchmark::State& state) {
    auto& e = emulators();
    auto context = e.store->getWfsStoreContext();
    auto options = context->getWfsHttpOptions(std::make_shared<WdoOperationOptions>(), false);
    const auto config = context->getConfig();
    const int64_t window = static_cast<int64_t>(config->prefetchsize) * config->defaultBlocksize;
    const auto path = benchText("/delta");
    for (auto _ : state) {
        WfsGetBlockLocationsCall call(options);
        call.setPath(path);
        call.setOffset(kSmall / 2);
        call.setLength(window);
        auto ctx = std::make_shared<WfsStoreHandleCtx>();
        call.execute(ctx);
        if (!ctx->isOk() || !call.getResponse() || !call.getResponse()->getBlocks()) {
            return state.SkipWithError("block-location call failed");
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_StreamVectored1000x4KiB)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_StreamPreadPerRange1000x4KiB)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_StreamSequential1GiB)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_CurlSequential1GiB)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_StreamSequential1GiBFastServer)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_CurlSequential1GiBFastServer)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_CurlSequential1GiBFastServerIntoMemory)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_CurlSequential1GiBRanged)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_StreamSequential1GiBDownloadBlockMax)
    ->Arg(16)
    ->Arg(32)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_StreamSequential1GiBDistanceRatio)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_StreamSequential1GiBPrefetchSizeMin)
    ->Arg(32)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_StreamSequential1GiBDownloadSplits)
    ->Arg(4)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_StreamPositional1000x4KiB)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_CurlPositional1000x4KiB)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_PlainFilePositional4KiB)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_DeltaFilePositional4KiB)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_DeltaFileBlockLocationCall)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
