// "-restoreBlocks" over a task queue whose error manifest names 2,000 archived blocks, next
// to a libcurl loop that sends the same requests one at a time, both against a fast canned
// object store: nginx replaying the object-store emulator's captured answers.
//  - The canned store: nginx proxies to the emulator and keeps every answer, keyed by method,
//    target and range. One run of the tool through it (not timed) captures the listing, the
//    manifest's reads and each block's HEAD and restore POST as the emulator answered them
//    (archived, not yet restoring: the POST is accepted); every later request is answered
//    from nginx's cache, so the same run gives the same output lines every time and the
//    emulator's own cost (one lock around every request) is out of the figures. Requests
//    that still reach the emulator in a timed run are counted ("emulator_requests").
//  - The program: the tool run as a child process; its CPU (user + system), context switches
//    and wall time come from wait4. Per block: CPU ms and context switches; the rate is
//    blocks per wall second. RESTORE_BENCH_WRAPPER names a program that runs the tool
//    (strace -c -f, a profiler); its time is then counted with the tool's. RESTORE_BENCH_TOOL
//    names another build of the tool to run in place of this tree's (to compare two builds
//    against the same canned answers); RESTORE_BENCH_BLOCKS sets the manifest's length
//    (2,000 when unset), so the fixed start-up cost can be told from the per-block cost.
//  - The reference: libcurl on one kept connection sends, per manifest line and serially,
//    the HEAD and the restore POST the tool sent for that block (targets and headers as the
//    emulator received them), each signed per request as the tool signs it (Kvy V4: the
//    canonical request hashed, the signature MAC'd, the signing key kept for its day; a
//    fresh date per request). Its CPU is this process's, from getrusage.
//  - Both run against the fast server and against a second server of the same nginx that
//    answers each connection at most once per 5 ms (nginx's per-connection request rate), so
//    each of the serial loop's requests waits about 5 ms: what the tool's lines in flight
//    are for.
//  - A busy processor: the tool on processors A and B while another process spins on A,
//    beside the tool alone on B (one free processor), alternated run by run in one case.
//    A and B are the last two processors this benchmark may run on (run it under taskset to
//    choose them); the tool is placed the way taskset would place it, and places nothing
//    itself. "busy_over_free" is the rate with A busy over the rate on B alone: a tool whose
//    threads can move to the free processor keeps about 1; one kept on the busy processor
//    loses about half on an otherwise idle machine.
#include <curl/curl.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/kvy_v4_replay.h"
#include "testing/cpp/EmulatorProcess.h"
#include "testing/cpp/NginxProcess.h"
#include "testing/cpp/RequestJournal.h"

namespace {

// The manifest's length: RESTORE_BENCH_BLOCKS, or 2,000.
const int kBlocks = [] {
    const char* text = std::getenv("RESTORE_BENCH_BLOCKS");
    const int blocks = text && *text ? std::atoi(text) : 0;
    return blocks > 0 ? blocks : 2000;
}();

// The tool that runs: RESTORE_BENCH_TOOL, or this tree's.
const char* toolBinary() {
    const char* tool = std::getenv("RESTORE_BENCH_TOOL");
    return tool && *tool ? tool : WIRAXFSCK_BINARY;
}
constexpr const char* kBucket = "tq";
constexpr const char* kRestoreBody = "<RestoreRequest><Days>7</Days></RestoreRequest>";

// How nginx forwards a request it has not answered before, and keeps the answer.
std::string cannedLocation(int emulatorPort) {
    return "      proxy_pass http://127.0.0.1:" + std::to_string(emulatorPort) +
           ";\n"
           "      proxy_http_version 1.1;\n"
           "      proxy_set_header Connection \"\";\n"
           "      proxy_set_header Host $http_host;\n"
           "      proxy_set_header Range $http_range;\n"
           "      proxy_cache answers;\n"
           "      proxy_cache_methods GET HEAD POST;\n"
           "      proxy_cache_convert_head off;\n"
           "      proxy_cache_key $request_method$request_uri$http_range;\n"
           "      proxy_cache_valid any 1d;\n"
           "      proxy_cache_lock on;\n"
           "      proxy_ignore_headers Cache-Control Expires Set-Cookie Vary X-Accel-Expires;\n";
}

// The scratch directory of one bench process, removed with it.
struct ScratchDir {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("restore-blocks-bench-" + std::to_string(getpid()));
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// Set up once for every case. When the set-up throws, the members made so far stop their
// processes and remove their files as the exception leaves the constructor.
struct Services {
    wirax::testing::EmulatorProcess names{"namespace_service.py"};
    wirax::testing::EmulatorProcess objects{"object_store.py"};
    std::unique_ptr<wirax::testing::NginxProcess> nginx;
    int delayedPort = 0;
    ScratchDir scratch;
    const std::filesystem::path& dir = scratch.path;
    // The per-line requests of the captured run, in manifest order: a HEAD and a POST each.
    std::vector<wirax::testing::JournalEntry> lineRequests;

    Services() {
        // The captured run's requests are read back from the emulator's journal: it keeps
        // them all, whatever the manifest's length.
        ::setenv("WIRAX_EMULATOR_JOURNAL_LIMIT", std::to_string(4 * kBlocks + 10000).c_str(), 1);
        if (!names.start().empty() || !objects.start().empty()) throw std::runtime_error("emulators did not start");
        names.request("POST", "/__control/access", R"({"accessInfo": {"dataUri": "kvy://tq/data", "uid": "u-7"}})");
        delayedPort = wirax::testing::NginxProcess::freePort();
        const std::string http =
            "  proxy_cache_path @DIR@/cache levels=1:2 keys_zone=answers:16m max_size=1g inactive=1d "
            "use_temp_path=off;\n"
            "  limit_req_zone $connection zone=perconnection:4m rate=200r/s;\n"
            "  server {\n    listen 127.0.0.1:" +
            std::to_string(delayedPort) +
            ";\n    keepalive_requests 1000000;\n"
            "    location / {\n      limit_req zone=perconnection burst=1000000;\n" +
            cannedLocation(objects.port()) + "    }\n  }\n";
        nginx = std::make_unique<wirax::testing::NginxProcess>(
            "    keepalive_requests 1000000;\n    location / {\n" + cannedLocation(objects.port()) + "    }\n", false,
            http);
        if (const auto error = nginx->start(); !error.empty()) throw std::runtime_error(error);
        std::filesystem::create_directories(dir / "logs");
        seed();
        // The captured run: every answer the tool gets from now on is nginx's.
        const uint64_t mark = objects.journal().mark();
        if (runTool(nginx->port()).status != 0) throw std::runtime_error("the capturing run of the tool failed");
        // The same requests through the delayed server, so that it answers from the cache too.
        if (runTool(delayedPort).status != 0) throw std::runtime_error("the delayed run of the tool failed");
        captureLines(mark);
    }
    std::string endpoint(int port) const { return "127.0.0.1:" + std::to_string(port); }

    void writeConfig(int dataPort) const {
        std::ofstream file(dir / "wiraxfs.cfg");
        file << "[common]\nlogger.dir = " << (dir / "logs").string() << "\n[client]\n"
             << "fs.tqr.accessKeyId = test-ak\nfs.tqr.accessKeySecret = test-sk\n"
             << "fs.tqr.second.level.domain.enable = true\nfs.tqr.region = cn-test\n"
             << "fs.tqr.tmp.data.cleaner.enable = false\nfs.tqr.data.endpoint = " << endpoint(dataPort) << "\n"
             << "fs.tqr.data.accessKeyId = test-ak\nfs.tqr.data.accessKeySecret = test-sk\n"
             << "fs.kvy.second.level.domain.enable = true\nfs.kvy.tmp.data.cleaner.enable = false\n";
    }

    // kBlocks archived objects and the manifest that names them.
    void seed() {
        objects.request("POST", "/__control/buckets", std::string("[\"") + kBucket + "\"]");
        std::string json = std::string("{\"bucket\": \"") + kBucket + "\", \"objects\": [";
        std::string manifest;
        for (int i = 0; i < kBlocks; ++i) {
            const std::string key = "blk/" + std::to_string(i);
            json += (i ? ", " : "") + std::string("{\"key\": \"data/") + key +
                    "\", \"size\": 16, \"storage_class\": \"Archive\"}";
            manifest += "1|" + key + "|2|3\\n";
        }
        objects.request("POST", "/__control/objects", json + "]}");
        objects.request("POST", "/__control/files",
                        std::string("{\"bucket\": \"") + kBucket +
                            "\", \"files\": [{\"key\": \"data/.tqrdata/.sysinfo/task-queue/HSM/"
                            "t/unarchiveCopy_errorManifest\", \"body\": \"" +
                            manifest + "\", \"mtime\": " + std::to_string(std::time(nullptr)) + "}]}");
    }

    struct Run {
        int status = -1;
        double wallSeconds = 0;
        double cpuSeconds = 0;
        long switches = 0;
    };

    // One run of the tool with its object store at dataPort, on the processors of `cpus`
    // when given.
    Run runTool(int dataPort, const cpu_set_t* cpus = nullptr) const {
        writeConfig(dataPort);
        Run run;
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (cpus && ::sched_setaffinity(0, sizeof(*cpus), cpus) != 0) _exit(126);
            const int devNull = ::open("/dev/null", O_WRONLY);
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO);
            ::setenv("WIRAXSDK_CONF_DIR", dir.c_str(), 1);
            const std::string uri = "tqr://ns1." + names.endpoint() + "/";
            if (const char* wrapper = std::getenv("RESTORE_BENCH_WRAPPER"); wrapper && *wrapper) {
                ::execlp(wrapper, wrapper, toolBinary(), "-restoreBlocks", "-tqrUri", uri.c_str(), nullptr);
            } else {
                ::execl(toolBinary(), toolBinary(), "-restoreBlocks", "-tqrUri", uri.c_str(), nullptr);
            }
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        ::wait4(pid, &status, 0, &usage);
        run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        run.cpuSeconds =
            usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
        run.switches = usage.ru_nvcsw + usage.ru_nivcsw;
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    void captureLines(uint64_t mark) {
        std::map<int, std::vector<wirax::testing::JournalEntry>> byBlock;
        const auto journal = objects.journal();
        for (const auto& entry : journal.entries()) {
            if (entry.seq < mark) continue;
            // The bucket is in the path or in the host name.
            wirax::testing::JournalEntry probe;
            probe.path = entry.target();
            const std::string path = probe.decodedPath();
            const std::string marker = "/data/blk/";
            const size_t at = path.find(marker);
            if (at == std::string::npos) continue;
            byBlock[std::stoi(path.substr(at + marker.size()))].push_back(entry);
        }
        for (auto& [block, requests] : byBlock) {
            if (requests.size() != 2 || requests[0].method != "HEAD" || requests[1].method != "POST") {
                throw std::runtime_error("block " + std::to_string(block) + " was not one HEAD and one POST");
            }
            if (requests[1].bodySize != static_cast<int64_t>(std::string(kRestoreBody).size())) {
                throw std::runtime_error("the restore body is not the reference's");
            }
            lineRequests.push_back(requests[0]);
            lineRequests.push_back(requests[1]);
        }
        if (lineRequests.size() != 2u * static_cast<size_t>(kBlocks)) {
            throw std::runtime_error("not every block was captured: " + std::to_string(lineRequests.size()) +
                                     " requests; the emulator received:\n" +
                                     objects.journal().after(mark).describe().substr(0, 4000));
        }
    }
};

// The services, or empty (with the reason in `error`) when their set-up failed: an
// exception left to escape a case would end the process without stopping them.
Services* services(std::string& error) {
    static std::string failure;
    static const std::unique_ptr<Services> instance = []() -> std::unique_ptr<Services> {
        try {
            return std::make_unique<Services>();
        } catch (const std::exception& e) {
            failure = e.what();
            return nullptr;
        }
    }();
    error = failure;
    return instance.get();
}

void toolRuns(benchmark::State& state, bool delayed) {
    std::string error;
    Services* services = ::services(error);
    if (!services) return state.SkipWithError(("the set-up failed: " + error).c_str());
    auto& s = *services;
    const int port = delayed ? s.delayedPort : s.nginx->port();
    double cpu = 0;
    double wall = 0;
    long switches = 0;
    uint64_t missed = 0;
    for (auto _ : state) {
        const uint64_t mark = s.objects.journal().mark();
        const auto run = s.runTool(port);
        missed += s.objects.journal().mark() - mark;
        state.SetIterationTime(run.wallSeconds);
        if (run.status != 0) return state.SkipWithError("the program failed");
        cpu += run.cpuSeconds;
        wall += run.wallSeconds;
        switches += run.switches;
    }
    const double blocks = static_cast<double>(kBlocks) * static_cast<double>(state.iterations());
    state.counters["blocks_per_s"] = blocks / wall;
    state.counters["cpu_ms_per_block"] = 1e3 * cpu / blocks;
    state.counters["switches_per_block"] = static_cast<double>(switches) / blocks;
    state.counters["emulator_requests"] = static_cast<double>(missed) / static_cast<double>(state.iterations());
}

// The last two processors this process may run on, or fewer when it has fewer.
std::vector<int> lastTwoProcessors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    std::vector<int> cpus;
    if (::sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return cpus;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && cpus.size() < 2; --cpu) {
        if (CPU_ISSET(cpu, &allowed)) cpus.insert(cpus.begin(), cpu);
    }
    return cpus;
}

// A process that keeps one processor busy until it is stopped.
struct Spinner {
    pid_t pid = -1;
    explicit Spinner(int cpu) {
        pid = ::fork();
        if (pid == 0) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            if (::sched_setaffinity(0, sizeof(one), &one) != 0) _exit(126);
            volatile uint64_t spins = 0;
            while (true) spins = spins + 1;
        }
    }
    ~Spinner() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

void BM_RestoreBlocksProgramBusyProcessor(benchmark::State& state) {
    std::string error;
    Services* services = ::services(error);
    if (!services) return state.SkipWithError(("the set-up failed: " + error).c_str());
    const auto cpus = lastTwoProcessors();
    if (cpus.size() < 2) return state.SkipWithError("this needs two processors");
    cpu_set_t alone;
    CPU_ZERO(&alone);
    CPU_SET(cpus[1], &alone);
    cpu_set_t both = alone;
    CPU_SET(cpus[0], &both);
    struct Totals {
        double wall = 0;
        double cpu = 0;
        long switches = 0;
    } free, busy;
    const auto add = [](Totals& totals, const Services::Run& run) {
        totals.wall += run.wallSeconds;
        totals.cpu += run.cpuSeconds;
        totals.switches += run.switches;
    };
    for (auto _ : state) {
        const auto one = services->runTool(services->nginx->port(), &alone);
        Services::Run two;
        {
            Spinner spinner(cpus[0]);
            if (spinner.pid < 0) return state.SkipWithError("the spinning process did not start");
            two = services->runTool(services->nginx->port(), &both);
        }
        if (one.status != 0 || two.status != 0) return state.SkipWithError("the program failed");
        state.SetIterationTime(one.wallSeconds + two.wallSeconds);
        add(free, one);
        add(busy, two);
    }
    const double blocks = static_cast<double>(kBlocks) * static_cast<double>(state.iterations());
    state.counters["free_blocks_per_s"] = blocks / free.wall;
    state.counters["busy_blocks_per_s"] = blocks / busy.wall;
    state.counters["busy_over_free"] = free.wall / busy.wall;
    state.counters["free_cpu_ms_per_block"] = 1e3 * free.cpu / blocks;
    state.counters["busy_cpu_ms_per_block"] = 1e3 * busy.cpu / blocks;
    state.counters["busy_switches_per_block"] = static_cast<double>(busy.switches) / blocks;
    state.SetLabel("processors " + std::to_string(cpus[0]) + " (busy) and " + std::to_string(cpus[1]));
}

void BM_RestoreBlocksProgram(benchmark::State& state) { toolRuns(state, false); }
void BM_RestoreBlocksProgramDelayed5ms(benchmark::State& state) { toolRuns(state, true); }

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

CURL* referenceHandle() {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    return curl;
}

void referenceRuns(benchmark::State& state, bool delayed) {
    std::string error;
    Services* services = ::services(error);
    if (!services) return state.SkipWithError(("the set-up failed: " + error).c_str());
    auto& s = *services;
    const int port = delayed ? s.delayedPort : s.nginx->port();
    CURL* curl = referenceHandle();
    KvyV4Replay signer(kBucket, "test-ak", "test-sk", "cn-test");
    // The emulator checks the reference's signature once, on the first line's HEAD.
    if (signer.send(curl, s.objects.port(), s.lineRequests.front()) != 200) {
        curl_easy_cleanup(curl);
        return state.SkipWithError("the emulator refused the reference's signature");
    }
    curl_easy_cleanup(curl);
    curl = referenceHandle();
    long refused = 0;
    uint64_t missed = 0;
    double wall = 0;
    double cpu = 0;
    long switches = 0;
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    for (auto _ : state) {
        const uint64_t mark = s.objects.journal().mark();
        // Only the lines are counted: reading the emulator's journal (to count what reached
        // it) is this process's work too, and not the reference's.
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        const auto start = std::chrono::steady_clock::now();
        for (const auto& captured : s.lineRequests) {
            const long code = signer.send(curl, port, captured, kRestoreBody);
            if (code != (captured.method == "HEAD" ? 200 : 202)) ++refused;
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        cpu += seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_stime);
        switches += after.ru_nvcsw + after.ru_nivcsw - before.ru_nvcsw - before.ru_nivcsw;
        wall += elapsed;
        state.SetIterationTime(elapsed);
        state.PauseTiming();
        missed += s.objects.journal().mark() - mark;
        state.ResumeTiming();
    }
    curl_easy_cleanup(curl);
    if (refused) return state.SkipWithError("the canned server refused reference requests");
    const double blocks = static_cast<double>(kBlocks) * static_cast<double>(state.iterations());
    state.counters["blocks_per_s"] = blocks / wall;
    state.counters["cpu_ms_per_block"] = 1e3 * cpu / blocks;
    state.counters["switches_per_block"] = static_cast<double>(switches) / blocks;
    state.counters["emulator_requests"] = static_cast<double>(missed) / static_cast<double>(state.iterations());
}

void BM_CurlHeadAndRestoreLoop(benchmark::State& state) { referenceRuns(state, false); }
void BM_CurlHeadAndRestoreLoopDelayed5ms(benchmark::State& state) { referenceRuns(state, true); }

}  // namespace

BENCHMARK(BM_RestoreBlocksProgram)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlHeadAndRestoreLoop)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestoreBlocksProgramBusyProcessor)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestoreBlocksProgramDelayed5ms)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlHeadAndRestoreLoopDelayed5ms)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
