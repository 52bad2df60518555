// Writing files through the file output stream to the loopback emulators, each beside a
// reference on the same bytes:
//  - 1 GiB written in 1 MiB appends and completed (one normal block, uploaded in 8 MiB
//    parts staged in local part files), beside one libcurl PUT of the same 1 GiB, and beside
//    the local staging alone: the same bytes written in 1 MiB writes into 8 MiB files of the
//    same temporary directory, each removed after it is written (what dd to that directory
//    does, without the upload);
//  - a 1-byte append to a file whose last block holds 128 MiB: the block is read back and
//    written again, so the counters give the object-store requests and the bytes moved.
// The object store keeps what it is sent in memory: it is emptied after every iteration.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "testing/cpp/EmulatorProcess.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/WfsBuiltinKinds.h"
#include "wfs-client-nextarch/core/io/WfsFileOutputStream.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoLoginUser.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoStoreRepository.h"
#include "wirax-store/core/WdoStoreService.h"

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

void BM_StreamWrite1GiB(benchmark::State& state) {
    auto& e = writeEmulators();
    int n = 0;
    for (auto _ : state) {
        const auto failure = e.write("/w" + std::to_string(++n), 1, kFile);
        if (!failure.empty()) return state.SkipWithError(failure.c_str());
        state.PauseTiming();
        e.emptyObjects();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kFile);
}

// One PUT of the same 1 GiB on a new connection, as curl -T sends a file.
void BM_CurlPut1GiB(benchmark::State& state) {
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
    int n = 0;
    for (auto _ : state) {
        CURL* curl = curl_easy_init();
        Source source{&e.data};
        const std::string url = "http://" + e.objects.endpoint() + "/bench/ref-" + std::to_string(++n);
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
        if (!ok) return state.SkipWithError(("curl PUT failed, status " + std::to_string(status)).c_str());
        state.PauseTiming();
        e.emptyObjects();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kFile);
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

BENCHMARK(BM_StreamWrite1GiB)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CurlPut1GiB)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_LocalStaging1GiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_AppendOneByteTo128MiBBlock)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
