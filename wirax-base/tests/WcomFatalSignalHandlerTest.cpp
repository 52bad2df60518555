#include <elf.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <vector>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomFatalSignalHandler.h"
#include "wirax-base/core/WcomFileLogging.h"
#include "wirax-base/core/WcomLogging.h"
#include "wirax-base/tests/LoggingTestSupport.h"

namespace {

using wcomtest::describe;
using wcomtest::filesMatching;
using wcomtest::readWhole;
using wcomtest::runInChild;
using wcomtest::TempDir;

// A real invalid memory access: a store into a page with no access rights.
__attribute__((noinline)) void wcomCrashInNamedFrame() {
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

// Whether this test program carries DWARF line tables (a build with debug information),
// read from its own ELF section headers.
bool fatalTestHasLineTables() {
    std::ifstream in("/proc/self/exe", std::ios::binary);
    Elf64_Ehdr header{};
    if (!in.read(reinterpret_cast<char*>(&header), sizeof(header)) || header.e_shentsize != sizeof(Elf64_Shdr) ||
        header.e_shstrndx >= header.e_shnum) {
        return false;
    }
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    in.seekg(static_cast<std::streamoff>(header.e_shoff));
    if (!in.read(reinterpret_cast<char*>(sections.data()),
                 static_cast<std::streamsize>(sections.size() * sizeof(Elf64_Shdr)))) {
        return false;
    }
    const Elf64_Shdr& names = sections[header.e_shstrndx];
    std::string table(names.sh_size, '\0');
    in.seekg(static_cast<std::streamoff>(names.sh_offset));
    if (!in.read(table.data(), static_cast<std::streamsize>(table.size()))) {
        return false;
    }
    for (const auto& section : sections) {
        if (section.sh_name < table.size() && std::strcmp(table.c_str() + section.sh_name, ".debug_line") == 0 &&
            section.sh_size > 0) {
            return true;
        }
    }
    return false;
}

int fatalTestStartLogging(const std::string& dir) {
    WcomLoggingConf conf(std::make_shared<std::string>(dir), std::make_shared<std::string>("wtest"), 2, 0, false, true,
                         true, false, nullptr, nullptr);
    return WcomLogging::initWith(conf, [] { return new WcomFileLogging(); }) ? 0 : 1;
}

// How many mappings of this program's own file the process holds: the loader maps its
// segments, and reading the debug information maps further views of the same file.
int fatalTestMappingsOfOwnFile() {
    char exe[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n <= 0) {
        return -1;
    }
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    for (std::string line; std::getline(maps, line);) {
        const std::string suffix = std::string(" ") + exe;
        count += line.size() >= suffix.size() && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0;
    }
    return count;
}

// Reads the figures the child of the test below writes to its standard error, "mappings:
// BEFORE AFTER-INSTALL AFTER-DUMP", into `figures`; the text matches when it holds them.
class MappingFiguresOfChild : public ::testing::MatcherInterface<const std::string&> {
public:
    explicit MappingFiguresOfChild(int* figures) : figures_(figures) {}
    bool MatchAndExplain(const std::string& text, ::testing::MatchResultListener*) const override {
        const auto at = text.find("mappings: ");
        return at != std::string::npos &&
               std::sscanf(text.c_str() + at, "mappings: %d %d %d", &figures_[0], &figures_[1], &figures_[2]) == 3;
    }
    void DescribeTo(std::ostream* os) const override { *os << "holds \"mappings: BEFORE AFTER-INSTALL AFTER-DUMP\""; }

private:
    int* figures_;
};

// The child must be a process in which nothing has read the debug information yet: any
// earlier test of this process (in whatever order the tests run, or a repeated run) may
// have warmed the symboliser, and a forked child would inherit it. A death test of the
// thread-safe style runs the child as a fresh run of this program, with this test only.
TEST(WcomFatalSignalHandlerTest, InstallingDoesNotReadTheDebugInformationBeforeAReportNeedsIt) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int figures[3] = {-1, -1, -1};
    EXPECT_EXIT(
        {
            const int before = fatalTestMappingsOfOwnFile();
            WcomFatalSignalHandler::install();
            const int afterInstall = fatalTestMappingsOfOwnFile();
            std::string dump;
            MyDumpStackTraceToString(&dump);
            const int afterDump = fatalTestMappingsOfOwnFile();
            std::fprintf(stderr, "mappings: %d %d %d\n", before, afterInstall, afterDump);
            std::fflush(stderr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        ::testing::Matcher<const std::string&>(::testing::MakeMatcher(new MappingFiguresOfChild(figures))));
    GTEST_FLAG_SET(death_test_style, style);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const int before = figures[0], afterInstall = figures[1], afterDump = figures[2];
    EXPECT_GT(before, 0);
    EXPECT_EQ(afterInstall, before) << "install() mapped views of the program file: it read the debug information";
    EXPECT_GT(afterDump, before) << "the first stack dump reads the debug information (else this test proves nothing)";
}

TEST(WcomFatalSignalHandlerTest, ARealSegvLeavesTheReportTheCoreInfoFileAndTheLastLogLines) {
    TempDir scratch;
    const std::string dir = scratch / "logs";
    const auto run = runInChild(scratch.path(), [&] {
        if (fatalTestStartLogging(dir) != 0) return 1;
        for (int i = 0; i < 2000; ++i) LOG(INFO) << "before the crash " << i;
        wcomCrashInNamedFrame();
        return 2;
    });
    ASSERT_TRUE(run.killedBy(SIGSEGV)) << describe(run);

    const std::regex head("^Error: signal 11 Segmentation fault, PID " + std::to_string(run.pid) + ", TID [0-9a-f]+\n");
    EXPECT_TRUE(std::regex_search(run.err, head)) << run.err;
    const size_t glog = run.err.find("Stacktrace with Glog: \n");
    const size_t full = run.err.find("Stacktrace with Boost: \n");
    ASSERT_NE(glog, std::string::npos);
    ASSERT_NE(full, std::string::npos);
    EXPECT_LT(glog, full);
    // Symbolised: the crashing function by name and, when the build carries line tables,
    // with its source file and line.
    EXPECT_NE(run.err.find("wcomCrashInNamedFrame", glog), std::string::npos) << run.err;
    const std::string frame = fatalTestHasLineTables()
                                  ? R"(\d# \S*wcomCrashInNamedFrame\S* at \S*WcomFatalSignalHandlerTest\.cpp:\d+)"
                                  : R"(\d# \S*wcomCrashInNamedFrame)";
    EXPECT_TRUE(std::regex_search(run.err.substr(full), std::regex(frame))) << run.err;

    const auto cores = filesMatching(dir, R"(core-wtest-\d{8}-\d{6}-)" + std::to_string(run.pid) + R"(\.core)");
    ASSERT_EQ(cores.size(), 1u);
    const std::string report = readWhole(dir + "/" + cores[0]);
    EXPECT_EQ(report.rfind("Error: signal 11 ", 0), 0u);
    EXPECT_NE(run.err.find(report), std::string::npos) << "the core-info file holds the same report";
    struct stat st {};
    ASSERT_EQ(::stat((dir + "/" + cores[0]).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string log = readWhole(dir + "/wtest.LOG");
    EXPECT_NE(log.find("before the crash 1999"), std::string::npos) << "the asynchronous queue was flushed";
}

TEST(WcomFatalSignalHandlerTest, WithoutLoggingTheReportGoesToMinicoreInTheWorkingDirectoryAndIsAppended) {
    TempDir scratch;
    const auto run = runInChild(scratch.path(), [&] {
        if (::chdir(scratch.path().c_str()) != 0) return 1;
        wcomtest::writeWhole("minicore_" + std::to_string(::getpid()), "earlier report\n");
        WcomLogging::installSignalHandler();
        std::abort();
        return 2;
    });
    ASSERT_TRUE(run.killedBy(SIGABRT)) << describe(run);
    EXPECT_EQ(run.err.rfind("Error: signal 6 Aborted, PID " + std::to_string(run.pid) + ", TID ", 0), 0u) << run.err;
    const std::string report = readWhole(scratch / ("minicore_" + std::to_string(run.pid)));
    EXPECT_EQ(report.rfind("earlier report\nError: signal 6 Aborted", 0), 0u) << report;
    EXPECT_NE(report.find("Stacktrace with Boost: "), std::string::npos);
}

TEST(WcomFatalSignalHandlerTest, TheCoreInfoFileIsNeverWrittenThroughALink) {
    TempDir scratch;
    wcomtest::writeWhole(scratch / "victim", "precious");
    const auto run = runInChild(scratch.path(), [&] {
        const std::string core = scratch / "core-link";
        if (::symlink((scratch / "victim").c_str(), core.c_str()) != 0) return 1;
        WcomLogging::installSignalHandler();
        WcomFatalSignalHandler::setCoreFileName(core.c_str());
        ::raise(SIGFPE);
        return 2;
    });
    ASSERT_TRUE(run.killedBy(SIGFPE)) << describe(run);
    EXPECT_EQ(run.err.rfind("Error: signal 8 ", 0), 0u) << run.err;
    EXPECT_EQ(readWhole(scratch / "victim"), "precious");
}

// The core-info file and the minicore file have predictable names: a FIFO planted at either
// must not hold the crashing process up. The report still reaches standard error and the
// process still ends by its signal.
TEST(WcomFatalSignalHandlerTest, AFifoAtTheReportFileDoesNotHoldTheCrashUp) {
    for (const bool minicore : {false, true}) {
        SCOPED_TRACE(minicore ? "minicore" : "core-info file");
        TempDir scratch;
        const auto run = runInChild(
            scratch.path(),
            [&] {
                if (::chdir(scratch.path().c_str()) != 0) return 1;
                const std::string fifo = minicore ? "minicore_" + std::to_string(::getpid()) : scratch / "core-fifo";
                if (::mkfifo(fifo.c_str(), 0600) != 0) return 1;
                WcomLogging::installSignalHandler();
                WcomFatalSignalHandler::setCoreFileName(minicore ? "" : fifo.c_str());
                ::raise(SIGFPE);
                return 2;
            },
            10);
        EXPECT_TRUE(run.killedBy(SIGFPE)) << describe(run);
        EXPECT_EQ(run.err.rfind("Error: signal 8 ", 0), 0u) << run.err;
    }
}

TEST(WcomFatalSignalHandlerTest, OtherSignalsAreNotHandled) {
    TempDir scratch;
    const auto run = runInChild(scratch.path(), [&] {
        WcomLogging::installSignalHandler();
        ::raise(SIGTERM);
        return 2;
    });
    EXPECT_TRUE(run.killedBy(SIGTERM)) << describe(run);
    EXPECT_EQ(run.err.find("Error: signal"), std::string::npos);
}

TEST(WcomFatalSignalHandlerTest, StackDumpToStringNamesTheCaller) {
    std::string dump;
    MyDumpStackTraceToString(&dump);
    EXPECT_NE(dump.find("    @     0x"), std::string::npos) << dump;
}

}  // namespace
