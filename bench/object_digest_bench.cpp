// SHA-256 and MD5 of a 1 GiB page-cached local file through the object layer's file
// digests (1 MiB positional reads into one buffer), beside sha256sum and md5sum on the same
// file, and the resident memory the digest adds. The file is made once under the temp
// directory (or taken from WIRAX_DIGEST_FILE) and read once before timing, so that every run
// reads from the page cache.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcS3Utils.h"

namespace {

constexpr int64_t kDigestFileSize = int64_t(1) << 30;

const std::string& digestFile() {
    static const std::string path = [] {
        const char* given = std::getenv("WIRAX_DIGEST_FILE");
        std::string file = given ? given : (std::filesystem::temp_directory_path() / "wirax-digest-bench-1g").string();
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0 || st.st_size != kDigestFileSize) {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            std::vector<char> block(1 << 20);
            for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + (i >> 9));
            for (int64_t written = 0; written < kDigestFileSize; written += static_cast<int64_t>(block.size())) {
                block[0] = static_cast<char>(written >> 20);
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
            }
        }
        // One full read puts the file into the page cache.
        std::ifstream in(file, std::ios::binary);
        std::vector<char> sink(1 << 20);
        while (in.read(sink.data(), static_cast<std::streamsize>(sink.size()))) {
        }
        return file;
    }();
    return path;
}

long maxRssKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_Sha256File(benchmark::State& state) {
    auto path = std::make_shared<std::string>(digestFile());
    const long before = maxRssKiB();
    for (auto _ : state) benchmark::DoNotOptimize(WdcS3Utils::SHA256_HEX(path, kDigestFileSize, false));
    state.counters["rss_growth_KiB"] = static_cast<double>(maxRssKiB() - before);
    state.SetBytesProcessed(state.iterations() * kDigestFileSize);
}

void BM_Md5File(benchmark::State& state) {
    auto path = std::make_shared<std::string>(digestFile());
    const long before = maxRssKiB();
    for (auto _ : state) benchmark::DoNotOptimize(WdcKvyUtils::md5WithFile(path, kDigestFileSize));
    state.counters["rss_growth_KiB"] = static_cast<double>(maxRssKiB() - before);
    state.SetBytesProcessed(state.iterations() * kDigestFileSize);
}

// The same digest by the system tool, timed around the whole process.
void runTool(benchmark::State& state, const char* tool) {
    const std::string command = std::string(tool) + " '" + digestFile() + "' > /dev/null";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("the tool failed");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(state.iterations() * kDigestFileSize);
}

void BM_Sha256sumTool(benchmark::State& state) { runTool(state, "sha256sum"); }
void BM_Md5sumTool(benchmark::State& state) { runTool(state, "md5sum"); }

}  // namespace

BENCHMARK(BM_Sha256File)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Sha256sumTool)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_Md5File)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Md5sumTool)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
