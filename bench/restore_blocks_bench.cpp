// "-restoreBlocks" over a task queue whose error manifest names 10,000 archived blocks, on
// the loopback emulators, next to the bare rate the same object-store emulator gives libcurl
// on one kept connection, one request at a time, each request signed: the same work per
// block as the tool (a HEAD, then the restore POST), and the restore POSTs alone.
// The program run reports its CPU time (user + system, from wait4) against its wall time.
#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "testing/cpp/EmulatorProcess.h"

namespace {

constexpr int kBlocks = 10000;
constexpr const char* kBucket = "tq";

struct Services {
    wirax::testing::EmulatorProcess names{"namespace_service.py"};
    wirax::testing::EmulatorProcess objects{"object_store.py"};
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("restore-blocks-bench-" + std::to_string(getpid()));

    Services() {
        if (!names.start().empty() || !objects.start().empty()) std::abort();
        names.request("POST", "/__control/access", R"({"accessInfo": {"dataUri": "kvy://tq/data", "uid": "u-7"}})");
        std::filesystem::create_directories(dir / "logs");
        std::ofstream file(dir / "wiraxfs.cfg");
        file << "[common]\nlogger.dir = " << (dir / "logs").string() << "\n[client]\n"
             << "fs.tqr.accessKeyId = test-ak\nfs.tqr.accessKeySecret = test-sk\n"
             << "fs.tqr.second.level.domain.enable = true\nfs.tqr.region = cn-test\n"
             << "fs.tqr.tmp.data.cleaner.enable = false\nfs.tqr.data.endpoint = " << objects.endpoint() << "\n"
             << "fs.tqr.data.accessKeyId = test-ak\nfs.tqr.data.accessKeySecret = test-sk\n"
             << "fs.kvy.second.level.domain.enable = true\nfs.kvy.tmp.data.cleaner.enable = false\n";
    }
    ~Services() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    // Empties the store and seeds kBlocks archived objects under prefix, and the manifest.
    void seed(const std::string& prefix, bool withManifest) {
        objects.request("POST", "/__control/reset");
        objects.request("POST", "/__control/buckets", std::string("[\"") + kBucket + "\"]");
        std::string json = std::string("{\"bucket\": \"") + kBucket + "\", \"objects\": [";
        std::string manifest;
        for (int i = 0; i < kBlocks; ++i) {
            const std::string key = prefix + std::to_string(i);
            json += (i ? ", " : "") + std::string("{\"key\": \"data/") + key +
                    "\", \"size\": 16, \"storage_class\": \"Archive\"}";
            manifest += "1|" + key + "|2|3\\n";
        }
        objects.request("POST", "/__control/objects", json + "]}");
        if (withManifest) {
            objects.request("POST", "/__control/files",
                            std::string("{\"bucket\": \"") + kBucket +
                                "\", \"files\": [{\"key\": \"data/.tqrdata/.sysinfo/task-queue/HSM/"
                                "t/unarchiveCopy_errorManifest\", \"body\": \"" +
                                manifest + "\", \"mtime\": " + std::to_string(std::time(nullptr)) + "}]}");
        }
    }

    std::string restoreCount() const {
        const std::string state = objects.request("GET", "/__control/state").body;
        size_t n = 0;
        for (auto at = state.find("\"days\""); at != std::string::npos; at = state.find("\"days\"", at + 1)) ++n;
        return std::to_string(n);
    }
};

Services& services() {
    static Services instance;
    return instance;
}

void BM_RestoreBlocksProgram(benchmark::State& state) {
    auto& s = services();
    double cpuSeconds = 0;
    double wallSeconds = 0;
    for (auto _ : state) {
        s.seed("blk/", true);
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int devNull = ::open("/dev/null", O_WRONLY);
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO);
            ::setenv("WIRAXSDK_CONF_DIR", s.dir.c_str(), 1);
            const std::string uri = "tqr://ns1." + s.names.endpoint() + "/";
            // RESTORE_BENCH_WRAPPER names a program that runs the tool (a profiler, strace);
            // its time is then counted with the tool's.
            if (const char* wrapper = std::getenv("RESTORE_BENCH_WRAPPER"); wrapper && *wrapper) {
                ::execlp(wrapper, wrapper, WIRAXFSCK_BINARY, "-restoreBlocks", "-tqrUri", uri.c_str(), nullptr);
            } else {
                ::execl(WIRAXFSCK_BINARY, WIRAXFSCK_BINARY, "-restoreBlocks", "-tqrUri", uri.c_str(), nullptr);
            }
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        ::wait4(pid, &status, 0, &usage);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(wall);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the program failed");
        wallSeconds += wall;
        cpuSeconds +=
            usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
        state.SetLabel(s.restoreCount() + " restores held");
    }
    state.counters["cpu_percent_of_wall"] = 100 * cpuSeconds / wallSeconds;
    state.counters["restores_per_s"] =
        benchmark::Counter(static_cast<double>(kBlocks) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RestoreBlocksProgram)->Iterations(2)->UseManualTime()->Unit(benchmark::kSecond);

std::string kvyV1Signature(const std::string& toSign) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const std::string secret = "test-sk";
    HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(toSign.data()), toSign.size(), digest, &length);
    std::string out(4 * ((length + 2) / 3) + 1, '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), digest, static_cast<int>(length));
    out.resize(4 * ((length + 2) / 3));
    return out;
}

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

std::string httpDate() {
    char date[64];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(date, sizeof(date), "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return date;
}

// One signed request on the kept connection; its HTTP status, or 0 when it failed.
long curlSigned(CURL* curl, const std::string& endpoint, bool head, const std::string& resource,
                const std::string& body) {
    const std::string date = httpDate();
    const std::string contentType = head ? "" : "application/xml";
    const std::string query = head ? "" : "?restore";
    const std::string toSign =
        std::string(head ? "HEAD" : "POST") + "\n\n" + contentType + "\n" + date + "\n" + resource + query;
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, ("Date: " + date).c_str());
    if (!head) headers = curl_slist_append(headers, "Content-Type: application/xml");
    headers = curl_slist_append(headers, ("Authorization: KVY test-ak:" + kvyV1Signature(toSign)).c_str());
    const std::string url = "http://" + endpoint + resource + query;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    if (head) {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    long code = 0;
    if (curl_easy_perform(curl) != CURLE_OK)
        code = 0;
    else
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    curl_slist_free_all(headers);
    return code;
}

// withHead: every block is first looked at with a HEAD, as the tool does, then restored.
void curlRestoreLoop(benchmark::State& state, bool withHead) {
    auto& s = services();
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
    const std::string body = "<RestoreRequest><Days>7</Days></RestoreRequest>";
    long refused = 0;
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    double wallSeconds = 0;
    for (auto _ : state) {
        s.seed("ref/", false);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBlocks; ++i) {
            const std::string resource = std::string("/") + kBucket + "/data/ref/" + std::to_string(i);
            if (withHead && curlSigned(curl, s.objects.endpoint(), true, resource, body) != 200) ++refused;
            if (curlSigned(curl, s.objects.endpoint(), false, resource, body) != 202) ++refused;
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        wallSeconds += wall;
        state.SetIterationTime(wall);
        state.SetLabel(s.restoreCount() + " restores held");
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    curl_easy_cleanup(curl);
    if (refused) state.SkipWithError("the emulator refused reference requests");
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    // Includes the seeding requests, which are few next to the blocks' requests.
    const double cpu =
        seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_stime);
    state.counters["cpu_percent_of_wall"] = 100 * cpu / wallSeconds;
    state.counters["restores_per_s"] =
        benchmark::Counter(static_cast<double>(kBlocks) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_CurlRestoreLoop(benchmark::State& state) { curlRestoreLoop(state, false); }
BENCHMARK(BM_CurlRestoreLoop)->Iterations(2)->UseManualTime()->Unit(benchmark::kSecond);

void BM_CurlHeadAndRestoreLoop(benchmark::State& state) { curlRestoreLoop(state, true); }
BENCHMARK(BM_CurlHeadAndRestoreLoop)->Iterations(2)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
