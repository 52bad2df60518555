// Writing through the write streams to the loopback emulators, each beside a reference on
// the same bytes:
//  - 1 GiB written in 1 MiB appends and completed (one normal block, uploaded in 8 MiB
//    parts staged in local part files), beside one libcurl PUT of the same 1 GiB, and beside
//    the local staging alone: the same bytes written in 1 MiB writes into 8 MiB files of the
//    same temporary directory, each removed after it is written (what dd to that directory
//    does, without the upload);
//  - 1 GiB written in 1 MiB writes through the object store's multipart writer (8 MiB parts,
//    at most 10 in flight; parts staged in files or in pooled memory; the Kvy dialect with the
//    CRC-64 check, or the S3 dialect without it), beside the same libcurl PUT. Goal: at least
//    the PUT's rate. Each 1 GiB run also reports the process CPU (getrusage), the emulator's
//    CPU (/proc/<pid>/stat: one Python process whose threads share one interpreter lock
//    except while hashing or on a socket, so as much CPU as the run lasts, or more, means the
//    emulator is the limit) and the peak resident memory above the run's start
//    (VmHWM, reset before the run), against the writer's bound: one 8 MiB staging block plus
//    10 parts in flight, 88 MiB; and the most the IO buffer service held at once (pages in use,
//    and with the freed page memory it keeps for reuse). Run each in a fresh process for a
//    clean peak;
//  - the same PUT and the object store's multipart writer (S3 dialect) against a fast sink,
//    nginx reading and dropping every body and answering the upload's start, parts and
//    completion with fixed texts: what is left is the client's own cost. Every 1 GiB case
//    reports the process CPU beside its wall time, so the writer's CPU stands beside curl's;
//  - the flushable writer: 64 KiB written and flushed n times (n = 1, 10, 100): each write
//    after a flush downloads the object so far and uploads it again, so the cost per flush
//    grows with n; the counters give the requests and the bytes moved per flush;
//  - a 1-byte append to a file whose last block holds 128 MiB: the block is read back and
//    written again, so the counters give the object-store requests and the bytes moved.
// The object store keeps what it is sent in memory: it is emptied after every iteration. The
// staging directory is removed when the program ends.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "testing/cpp/EmulatorProcess.h"
#include "testing/cpp/NginxProcess.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/WfsBuiltinKinds.h"
#include "wfs-client-nextarch/core/io/WfsFileOutputStream.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wirax-cloud/ccapi/common/WdcIOContext.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/io/WdcWriter.h"
#include "wirax-cloud/tests/WdcCallTestSupport.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoIOOperation.h"
#include "wirax-store/core/WdoLoginUser.h"
#include "wirax-store/core/WdoOpenCall.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/WdoStoreRepository.h"
#include "wirax-store/core/WdoStoreService.h"
#include "wirax-store/core/memory/WdoIOBufferService.h"

namespace {

constexpr int64_t kWrite = 1LL << 20;
constexpr int64_t kFile = 1LL << 30;
constexpr int64_t kStagePart = 8LL << 20;
constexpr int64_t kLastBlock = 128LL << 20;

std::shared_ptr<std::string> writeBenchText(const std::string& text) { return std::make_shared<std::string>(text); }

std::string writeBenchBytes(int64_t n) {
    std::string data(static_cast<size_t>(n), '\0');
    uint64_t x = 88172645463325252ULL;
    for (auto& c : data) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x);
    }
    return data;
}

struct WriteEmulators {
    wirax::testing::EmulatorProcess names{"namespace_service.py"};
    wirax::testing::EmulatorProcess objects{"object_store.py"};
    std::shared_ptr<WfsStoreSystem> store;
    std::string tmp = "/tmp/stream-write-bench-" + std::to_string(::getpid());
    std::string data = writeBenchBytes(kWrite);

    WriteEmulators() {
        if (!names.start().empty() || !objects.start().empty()) throw std::runtime_error("emulators did not start");
        ::mkdir(tmp.c_str(), 0700);
        emptyObjects();
        names.request(
            "POST", "/__control/access",
            R"({"accessInfo": {"dataUri": "kvy://bench/data", "dataEndpoint": ")" + objects.endpoint() + R"("}})");
        WfsBuiltinKinds::registerAll();
        auto config = std::make_shared<WfsStoreConfig>();
        config->storeUri = writeBenchText("tqr://ns1." + names.endpoint() + "/");
        config->loginUser = std::make_shared<WdoLoginUser>(writeBenchText("alice"));
        for (const auto& [k, v] : std::map<std::string, std::string>{{"accessKeyId", "test-ak"},
                                                                     {"accessKeySecret", "test-sk"},
                                                                     {"second.level.domain.enable", "true"},
                                                                     {"region", "cn-test"},
                                                                     {"tmp.data.cleaner.enable", "false"},
                                                                     {"tmp.data.dirs", tmp},
                                                                     {"append.threshold.size", "268435456"},
                                                                     {"data.endpoint", objects.endpoint()}}) {
            config->setString("fs.tqr." + k, v);
        }
        auto ctx = std::make_shared<WdoHandleCtx>();
        store = std::dynamic_pointer_cast<WfsStoreSystem>(
            WdoStoreService::getInstance()->getRepository()->getStore(ctx, config));
        if (!store) throw std::runtime_error("store did not start");
    }
    ~WriteEmulators() {
        std::error_code ignored;
        std::filesystem::remove_all(tmp, ignored);
    }
    void emptyObjects() {
        objects.request("POST", "/__control/reset", "");
        objects.request("POST", "/__control/buckets", "[\"bench\"]");
    }
    // Writes `length` bytes in 1 MiB appends to a new file (flag 1) or appends them (flag 4).
    std::string write(const std::string& path, int32_t flag, int64_t length) {
        auto stream = std::make_shared<WfsFileOutputStream>();
        auto ctx = std::make_shared<WfsStoreHandleCtx>();
        stream->open(ctx, store, writeBenchText(path), flag, 0644, true, 1, 0, std::make_shared<WdoOperationOptions>(),
                     writeBenchText("bench"));
        for (int64_t at = 0; at < length && ctx->isOk(); at += kWrite) {
            stream->append(ctx, data.data(), std::min(kWrite, length - at));
        }
        if (ctx->isOk()) stream->close(ctx);
        return ctx->isOk() ? std::string() : ctx->getWfsStatus()->toString();
    }
};

WriteEmulators& writeEmulators() {
    static WriteEmulators instance;
    return instance;
}

double cpuSecondsOf(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double selfCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return cpuSecondsOf(usage.ru_utime) + cpuSecondsOf(usage.ru_stime);
}

// User and system time of another process, from /proc/<pid>/stat (fields 14 and 15).
double processCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto name = text.rfind(')');
    if (name == std::string::npos) return -1;
    std::istringstream fields(text.substr(name + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i) fields >> skip;
    double user = 0;
    double system = 0;
    fields >> user >> system;
    return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A "Vm...:" line of /proc/self/status, in KiB; -1 when absent.
int64_t statusKiB(const std::string& field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field, 0) == 0) return std::stoll(line.substr(field.size()));
    }
    return -1;
}

// Process CPU, the object-store emulator's CPU and the peak resident memory above the start
// of each measured stretch (the high-water mark is reset to the current size at its start).
struct CostMeter {
    pid_t emulator;
    double cpu = 0;
    double emulatorCpu = 0;
    int64_t peakAboveStartKiB = 0;
    int64_t startKiB = -1;
    bool peakKnown = true;
    int runs = 0;
    double cpuAtStart = 0;
    double emulatorAtStart = 0;
    int64_t rssAtStart = 0;

    void start() {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
        clear.close();
        peakKnown = peakKnown && !clear.fail();
        rssAtStart = statusKiB("VmRSS:");
        if (startKiB < 0) startKiB = rssAtStart;
        cpuAtStart = selfCpuSeconds();
        emulatorAtStart = processCpuSeconds(emulator);
    }
    void stop() {
        cpu += selfCpuSeconds() - cpuAtStart;
        emulatorCpu += processCpuSeconds(emulator) - emulatorAtStart;
        peakAboveStartKiB = std::max(peakAboveStartKiB, statusKiB("VmHWM:") - rssAtStart);
        ++runs;
    }
    void report(benchmark::State& state) const {
        if (runs == 0) return;
        state.counters["CPU s"] = cpu / runs;
        state.counters["emulator CPU s"] = emulatorCpu / runs;
        state.counters["RSS at start MiB"] = static_cast<double>(startKiB) / 1024;
        if (peakKnown) state.counters["peak over start MiB"] = static_cast<double>(peakAboveStartKiB) / 1024;
    }
};

// The most memory the IO buffer service held at once while it ran: its pages in use and the
// freed page memory it keeps for reuse, sampled every millisecond.
class IoBufferPeak {
public:
    IoBufferPeak()
        : sampler_([this] {
              auto service = WdoStoreCore::getInstance().getIOBufferService();
              while (!stop_.load()) {
                  const int64_t used = service->getTotalConsumedBytes();
                  const int64_t held = used + service->getPooledBytes();
                  peakUsed_ = std::max(peakUsed_.load(), used);
                  peakHeld_ = std::max(peakHeld_.load(), held);
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~IoBufferPeak() { stop(); }
    void stop() {
        stop_ = true;
        if (sampler_.joinable()) sampler_.join();
    }
    double usedMiB() const { return static_cast<double>(peakUsed_.load()) / (1 << 20); }
    double heldMiB() const { return static_cast<double>(peakHeld_.load()) / (1 << 20); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> peakUsed_{0};
    std::atomic<int64_t> peakHeld_{0};
    std::thread sampler_;
};

// A writer of the object store itself (kvy:// or s3:// paths of bucket test-bucket) opened
// for a new object; `keys` are open options. Null with the failure in `failure`.
std::shared_ptr<WdcWriter> openObjectWriter(const std::shared_ptr<WdoStore>& s, const std::string& path,
                                            const std::map<std::string, std::string>& keys, std::string& failure) {
    auto io = s->getIOOperation();
    auto ctx = s->createStoreHandleCtx(nullptr);
    auto options = io->openOptions(ctx);
    options->path = writeBenchText(path);
    options->flags = 0x2 | 0x1;
    for (const auto& [k, v] : keys) options->setString(k, v);
    auto call = io->openCall(ctx, options);
    if (call) s->perform(ctx, call);
    auto opened = call ? std::dynamic_pointer_cast<WdcIOContext>(call->result) : nullptr;
    auto writer = opened ? std::dynamic_pointer_cast<WdcWriter>(opened->writer) : nullptr;
    if (!writer) failure = "open failed: " + ctx->getStatus()->toString();
    return writer;
}

std::string writerFailure(const std::shared_ptr<WdoStoreHandleCtx>& ctx) {
    auto message = ctx->getErrMsg();
    return "code " + std::to_string(ctx->getStatus()->code) + ": " + (message ? *message : std::string());
}

void BM_StreamWrite1GiB(benchmark::State& state) {
    auto& e = writeEmulators();
    CostMeter meter{e.objects.pid()};
    int n = 0;
    for (auto _ : state) {
        meter.start();
        const auto failure = e.write("/w" + std::to_string(++n), 1, kFile);
        meter.stop();
        if (!failure.empty()) return state.SkipWithError(failure.c_str());
        state.PauseTiming();
        e.emptyObjects();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kFile);
    meter.report(state);
}

// A sink that answers every write at once, so that the writer's own cost shows: nginx reads
// and drops each body and answers a multipart upload's start, parts and completion with
// fixed texts (the S3 dialect's, whose writer checks no CRC of what it sent).
struct FastSink {
    wirax::testing::NginxProcess nginx{
        "    keepalive_requests 1000000;\n"
        "    client_max_body_size 0;\n"
        "    location / {\n"
        "      if ($request_method = PUT) {\n"
        "        add_header ETag '\"0123456789abcdef0123456789abcdef\"' always;\n"
        "        return 200;\n"
        "      }\n"
        "      if ($args ~ \"(^|&)uploads(=|&|$)\") {\n"
        "        return 200 '<?xml version=\"1.0\" encoding=\"UTF-8\"?>\\n<InitiateMultipartUploadResult>"
        "<Bucket>test-bucket</Bucket><Key>$uri</Key><UploadId>sink-upload</UploadId>"
        "</InitiateMultipartUploadResult>';\n"
        "      }\n"
        "      if ($args ~ \"(^|&)uploadId=\") {\n"
        "        return 200 '<?xml version=\"1.0\" encoding=\"UTF-8\"?>\\n<CompleteMultipartUploadResult>"
        "<Bucket>test-bucket</Bucket><Key>$uri</Key>"
        "<ETag>\"0123456789abcdef0123456789abcdef-128\"</ETag></CompleteMultipartUploadResult>';\n"
        "      }\n"
        "      return 404;\n"
        "    }\n"};
    FastSink() {
        if (const auto error = nginx.start(); !error.empty()) throw std::runtime_error(error);
    }
    std::string endpoint() const { return "127.0.0.1:" + std::to_string(nginx.port()); }
};

FastSink& fastSink() {
    static FastSink sink;
    return sink;
}

// One PUT of the same 1 GiB on a new connection, as curl -T sends a file, to `endpoint`;
// the emulator is emptied after each one.
void curlPut1GiB(benchmark::State& state, const std::string& endpoint) {
    auto& e = writeEmulators();
    struct Source {
        const std::string* unit;
        int64_t sent = 0;
        static size_t read(char* out, size_t size, size_t count, void* self) {
            auto* s = static_cast<Source*>(self);
            const int64_t left = kFile - s->sent;
            const auto n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(size * count)));
            for (size_t done = 0; done < n;) {
                const auto at = static_cast<size_t>((s->sent + static_cast<int64_t>(done)) % kWrite);
                const size_t piece = std::min(n - done, static_cast<size_t>(kWrite) - at);
                std::memcpy(out + done, s->unit->data() + at, piece);
                done += piece;
            }
            s->sent += static_cast<int64_t>(n);
            return n;
        }
    };
    CostMeter meter{e.objects.pid()};
    int n = 0;
    for (auto _ : state) {
        meter.start();
        CURL* curl = curl_easy_init();
        Source source{&e.data};
        const std::string url = "http://" + endpoint + "/bench/ref-" + std::to_string(++n);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_AWS_SIGV4, "aws:amz:cn-test:s3");
        curl_easy_setopt(curl, CURLOPT_USERPWD, "test-ak:test-sk");
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(kFile));
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &Source::read);
        curl_easy_setopt(curl, CURLOPT_READDATA, &source);
        // The body is streamed, so it is sent unsigned, as a streaming client does.
        curl_slist* headers = curl_slist_append(nullptr, "x-amz-content-sha256: UNSIGNED-PAYLOAD");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(
            curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
        long status = 0;
        const bool ok = curl_easy_perform(curl) == CURLE_OK &&
                        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status / 100 == 2;
        curl_easy_cleanup(curl);
        curl_slist_free_all(headers);
        meter.stop();
        if (!ok) return state.SkipWithError(("curl PUT failed, status " + std::to_string(status)).c_str());
        state.PauseTiming();
        e.emptyObjects();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kFile);
    meter.report(state);
}

void BM_CurlPut1GiB(benchmark::State& state) { curlPut1GiB(state, writeEmulators().objects.endpoint()); }
void BM_CurlPut1GiBFastSink(benchmark::State& state) { curlPut1GiB(state, fastSink().endpoint()); }

// range(0): parts staged in pooled memory (1) or in local files (0); range(1): the Kvy
// dialect with the CRC-64 check (1) or the S3 dialect (0); range(2), when given: 1 writes to
// the fast sink (S3 dialect only) instead of the emulator. 1 GiB in 1 MiB writes, then close.
void BM_ObjectWriter1GiB(benchmark::State& state) {
    auto& e = writeEmulators();
    const bool array = state.range(0) != 0;
    const std::string scheme = state.range(1) != 0 ? "kvy" : "s3";
    const bool sink = state.range(2) != 0;
    if (sink && scheme != "s3") return state.SkipWithError("the fast sink answers the S3 dialect only");
    WdcBuiltinKinds::registerAll();
    auto s = wirax::testing::objectStore(scheme, sink ? fastSink().endpoint() : e.objects.endpoint(),
                                         {{"fs.wdo.tmp.data.dirs", e.tmp},
                                          {"fs.wdo.array.block.enable", array ? "true" : "false"},
                                          {"fs.wdo.checksum.crc64.enable", scheme == "kvy" ? "true" : "false"},
                                          {"fs.wdo.upload.max.pending.tasks.per.stream", "10"}});
    if (!s) return state.SkipWithError("the object store did not start");
    CostMeter meter{e.objects.pid()};
    int64_t parts = 0;
    double pagesUsed = 0;
    double pagesHeld = 0;
    int n = 0;
    for (auto _ : state) {
        meter.start();
        IoBufferPeak pages;
        std::string failure;
        auto writer = openObjectWriter(s, scheme + "://test-bucket/big-" + std::to_string(++n), {}, failure);
        for (int64_t at = 0; writer && at < kFile; at += kWrite) {
            auto ctx = std::make_shared<WdcStoreHandleCtx>();
            writer->write(ctx, e.data.data(), kWrite);
            if (!ctx->isOk()) {
                failure = writerFailure(ctx);
                break;
            }
        }
        if (writer && failure.empty()) {
            auto ctx = std::make_shared<WdcStoreHandleCtx>();
            writer->close(ctx, true);
            if (!ctx->isOk()) failure = writerFailure(ctx);
        }
        writer.reset();
        pages.stop();
        meter.stop();
        pagesUsed = std::max(pagesUsed, pages.usedMiB());
        pagesHeld = std::max(pagesHeld, pages.heldMiB());
        if (!failure.empty()) return state.SkipWithError(failure.c_str());
        state.PauseTiming();
        parts += static_cast<int64_t>(e.objects.journal().countPathContaining("partNumber="));
        e.emptyObjects();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kFile);
    meter.report(state);
    if (!sink) state.counters["parts"] = static_cast<double>(parts) / static_cast<double>(state.iterations());
    state.counters["bound MiB"] = static_cast<double>(kStagePart * 11) / (1 << 20);
    state.counters["IO pages peak MiB"] = pagesUsed;
    state.counters["IO pages and kept MiB"] = pagesHeld;
    state.SetLabel(std::string(array ? "parts in memory, " : "parts in files, ") + scheme +
                   (sink ? ", fast sink" : ""));
}

void BM_LocalStaging1GiB(benchmark::State& state) {
    auto& e = writeEmulators();
    int n = 0;
    for (auto _ : state) {
        for (int64_t part = 0; part < kFile / kStagePart; ++part) {
            const std::string path = e.tmp + "/stage-" + std::to_string(++n);
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0) return state.SkipWithError("cannot create a staging file");
            for (int64_t at = 0; at < kStagePart; at += kWrite) {
                if (::write(fd, e.data.data(), kWrite) != kWrite) {
                    ::close(fd);
                    return state.SkipWithError("short write");
                }
            }
            ::close(fd);
            ::unlink(path.c_str());
        }
    }
    state.SetBytesProcessed(state.iterations() * kFile);
}

// Requests the object store received and the bytes of their bodies and of the ranges read.
struct Moved {
    int64_t requests = 0;
    int64_t sent = 0;
    int64_t read = 0;
};

Moved movedSince(WriteEmulators& e, uint64_t seq) {
    Moved m;
    for (const auto& entry : e.objects.journal()) {
        if (entry.seq <= seq) continue;
        ++m.requests;
        m.sent += entry.bodySize;
        auto range = entry.headers.find("range");
        if (entry.method == "GET" && range != entry.headers.end()) {
            const auto dash = range->second.find('-');
            const auto eq = range->second.find('=');
            if (dash != std::string::npos && eq != std::string::npos) {
                m.read += std::stoll(range->second.substr(dash + 1)) - std::stoll(range->second.substr(eq + 1)) + 1;
            }
        }
    }
    return m;
}

uint64_t lastSeq(WriteEmulators& e) {
    uint64_t seq = 0;
    for (const auto& entry : e.objects.journal()) seq = std::max(seq, entry.seq);
    return seq;
}

void BM_AppendOneByteTo128MiBBlock(benchmark::State& state) {
    auto& e = writeEmulators();
    int n = 0;
    Moved total;
    for (auto _ : state) {
        state.PauseTiming();
        e.emptyObjects();
        const std::string path = "/a" + std::to_string(++n);
        auto failure = e.write(path, 1, kLastBlock);
        if (!failure.empty()) return state.SkipWithError(failure.c_str());
        const uint64_t seq = lastSeq(e);
        state.ResumeTiming();
        failure = e.write(path, 4, 1);
        if (!failure.empty()) return state.SkipWithError(failure.c_str());
        state.PauseTiming();
        const auto moved = movedSince(e, seq);
        total.requests += moved.requests;
        total.sent += moved.sent;
        total.read += moved.read;
        state.ResumeTiming();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["object requests"] = static_cast<double>(total.requests) / iterations;
    state.counters["MiB sent"] = static_cast<double>(total.sent) / iterations / (1 << 20);
    state.counters["MiB read"] = static_cast<double>(total.read) / iterations / (1 << 20);
}

// range(0) = n: a new object written as n times (64 KiB written, then flushed), then closed.
// The time per flush is the iteration time over n.
void BM_FlushableWriterFlushes(benchmark::State& state) {
    auto& e = writeEmulators();
    const int64_t flushes = state.range(0);
    constexpr int64_t kFlushed = 64 << 10;
    WdcBuiltinKinds::registerAll();
    auto s = wirax::testing::objectStore("kvy", e.objects.endpoint(), {{"fs.wdo.tmp.data.dirs", e.tmp}});
    if (!s) return state.SkipWithError("the object store did not start");
    int64_t requests = 0;
    int64_t sent = 0;
    int64_t received = 0;
    int n = 0;
    for (auto _ : state) {
        std::string failure;
        auto writer = openObjectWriter(s, "kvy://test-bucket/flushed-" + std::to_string(++n),
                                       {{"WDO_CREATE_OPTS_IS_FLUSH_ENABLED", "true"}}, failure);
        for (int64_t i = 0; writer && i < flushes && failure.empty(); ++i) {
            auto ctx = std::make_shared<WdcStoreHandleCtx>();
            writer->write(ctx, e.data.data(), kFlushed);
            if (ctx->isOk()) writer->flush(ctx);
            if (!ctx->isOk()) failure = writerFailure(ctx);
        }
        if (writer && failure.empty()) {
            auto ctx = std::make_shared<WdcStoreHandleCtx>();
            writer->close(ctx, true);
            if (!ctx->isOk()) failure = writerFailure(ctx);
        }
        writer.reset();
        if (!failure.empty()) return state.SkipWithError(failure.c_str());
        state.PauseTiming();
        const auto moved = movedSince(e, 0);
        requests += moved.requests;
        sent += moved.sent;
        received += moved.read;
        e.emptyObjects();
        state.ResumeTiming();
    }
    const auto perFlush = static_cast<double>(state.iterations() * flushes);
    state.counters["per flush"] =
        benchmark::Counter(perFlush, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["requests per flush"] = static_cast<double>(requests) / perFlush;
    state.counters["KiB sent per flush"] = static_cast<double>(sent) / perFlush / 1024;
    state.counters["KiB ranged-read per flush"] = static_cast<double>(received) / perFlush / 1024;
}

BENCHMARK(BM_StreamWrite1GiB)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CurlPut1GiB)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ObjectWriter1GiB)
    ->ArgsProduct({{0, 1}, {0, 1}, {0}})
    ->ArgNames({"array", "kvy", "sink"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_CurlPut1GiBFastSink)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ObjectWriter1GiB)
    ->ArgsProduct({{0, 1}, {0}, {1}})
    ->ArgNames({"array", "kvy", "sink"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_FlushableWriterFlushes)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LocalStaging1GiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_AppendOneByteTo128MiBBlock)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
