#include "wfs-common-nextarch/ccapi/WfsStatus.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr const char* kRemote = "org.apache.hadoop.ipc.RemoteException";

// Every value a 16-bit code can take, with the exception class name each one reports.
std::map<std::string, std::vector<int>> codesByClassName() {
    std::map<std::string, std::vector<int>> codes;
    for (int code = 0; code <= 0xFFFF; ++code) {
        codes[WfsStatus::getHadoopExceptionClass(code)].push_back(code);
    }
    return codes;
}

TEST(WfsStatusTest, PrefixesAreTheStatedOnesAndOnlyThose) {
    const std::map<int, std::string> stated{
        {30002, "Corruption: "},          {30003, "Not implemented: "},
        {30004, "Invalid argument: "},    {30005, "IO error: "},
        {30008, "Server standby "},       {30015, "Already being created "},
        {30020, "Parent not directory "}, {30217, "Server busy "},
    };
    // A prefix is words ending in ": " or in a blank, so that the message follows it readably.
    const std::regex prefixForm("[A-Z][A-Za-z]*( [a-z]+)*(: | )");
    int withPrefix = 0;
    for (int code = 1; code <= 0xFFFF; ++code) {
        const std::string text = WfsStatus(code, "m").toString();
        ASSERT_TRUE(text.ends_with("m")) << code << " " << text;
        const std::string prefix = text.substr(0, text.size() - 1);
        if (prefix.empty()) {
            EXPECT_FALSE(stated.contains(code)) << code;
            continue;
        }
        ++withPrefix;
        EXPECT_TRUE(std::regex_match(prefix, prefixForm)) << code << " '" << prefix << "'";
        const auto it = stated.find(code);
        ASSERT_NE(it, stated.end()) << code << " has the unstated prefix '" << prefix << "'";
        EXPECT_EQ(prefix, it->second) << code;
    }
    EXPECT_EQ(withPrefix, static_cast<int>(stated.size()));
    // The prefix goes by the own 16-bit code: a wider int keeps it.
    EXPECT_EQ(WfsStatus(30004 + 65536, "m").toString(), "Invalid argument: m");
}

TEST(WfsStatusTest, ExceptionClassNamesOfStatedCodes) {
    const std::pair<int, const char*> stated[] = {
        {30001, "java.io.FileNotFoundException"},
        {30019, "org.apache.hadoop.hdfs.protocol.UnresolvedPathException"},
        {30003, "java.io.IOException"},
        {30005, "java.io.IOException"},
        {0, kRemote},
        {30009, kRemote},
        {30012, kRemote},  // no code of the table
        {12345, kRemote},
    };
    for (const auto& [code, name] : stated) {
        EXPECT_EQ(WfsStatus::getHadoopExceptionClass(code), name) << code;
    }
    // The class of a code goes by its low 16 bits.
    EXPECT_EQ(WfsStatus::getHadoopExceptionClass(30001 + 65536), "java.io.FileNotFoundException");
    EXPECT_EQ(WfsStatus::getCodeByExceptionClass("java.io.FileNotFoundException"), 30001);
    EXPECT_EQ(WfsStatus::getCodeByExceptionClass("org.apache.hadoop.hdfs.protocol.UnresolvedPathException"), 30019);
}

TEST(WfsStatusTest, ClassNamesAreWellFormedAndTheirOwnCodesRoundTrip) {
    const std::regex javaName("([a-z]+\\.)+[A-Z][A-Za-z]*(\\$[A-Z][A-Za-z]*)?");
    int roundTrips = 0;
    for (const auto& [name, codes] : codesByClassName()) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(std::regex_match(name, javaName));
        const int back = WfsStatus::getCodeByExceptionClass(name.c_str());
        if (codes.size() == 1) {
            // A name that only one code reports names that code.
            EXPECT_EQ(back, codes.front());
            ++roundTrips;
        } else {
            // A name shared by several codes names none of them: the fallback.
            EXPECT_EQ(back, 30005);
        }
    }
    // Every code outside the table reports the remote-exception name, so it is shared.
    EXPECT_EQ(WfsStatus::getCodeByExceptionClass(kRemote), 30005);
    EXPECT_EQ(roundTrips, 30);
}

TEST(WfsStatusTest, StoreCodesOfStatedFileSystemCodes) {
    const std::pair<WfsCode, int> stated[] = {
        {WfsCode::Ok, 0},
        {WfsCode::FileNotFound, 3001},
        {WfsCode::NotImplemented, 4001},
        {WfsCode::UnsupportedOperation, 4001},
        {WfsCode::UnresolvedPath, 4133},
        {WfsCode::FileAlreadyExists, 4111},
        {WfsCode::AccessControl, 5002},
        {WfsCode::ChecksumUnusable, 1005},
        {WfsCode::Corruption, 3005},
        {WfsCode::IOError, 3005},
        {WfsCode::Retriable, 3005},
        {WfsCode::NsQuotaExceeded, 3005},
    };
    for (const auto& [code, wdo] : stated) {
        EXPECT_EQ(WfsStatus::toWdoCode(code), wdo) << static_cast<int>(code);
    }
}

TEST(WfsStatusTest, EveryCodeWithoutAStoreCodeOfItsOwnBecomesIOError) {
    int own = 0;
    for (int code = 1; code <= 0xFFFF; ++code) {
        const int wdo = WfsStatus::toWdoCode(static_cast<WfsCode>(code));
        if (wdo == 3005) continue;
        ++own;
        // Only namespace failure codes have a store code of their own, and never OK.
        EXPECT_GE(code, 30001) << code;
        EXPECT_LE(code, 30061) << code;
        EXPECT_NE(wdo, 0) << code;
    }
    EXPECT_EQ(own, 24);
}

TEST(WfsStatusTest, StoreMessageNamesTheCodeAndDropsLineFeeds) {
    struct Case {
        WfsStatus status;
        std::string message;
    };
    const Case cases[] = {
        {WfsStatus(WfsCode::IOError, "disk\nfull"), "Caused by error 30005: IO error: diskfull"},
        {WfsStatus(WfsCode::FileNotFound, "no /a"), "Caused by error 30001: no /a"},
        {WfsStatus(WfsCode::InvalidArgument, "\n"), "Caused by error 30004: Invalid argument: "},
        {WfsStatus(12345, "x"), "Caused by error 12345: x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.status.toWdoMessage(), c.message);
    }
}

TEST(WfsStatusTest, UnknownAndAmbiguousClassNamesGiveIOError) {
    for (const char* name :
         {"", "java.io.IOException", kRemote, "java.io.FileNotFoundExceptio", "x.Y", "JAVA.IO.FILENOTFOUNDEXCEPTION"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(WfsStatus::getCodeByExceptionClass(name), 30005);
    }
    EXPECT_EQ(WfsStatus::getCodeByExceptionClass(nullptr), 30005);
}

TEST(WfsStatusTest, HashCollisionDoesNotTakeAKnownCode) {
    // h(c + t) = h(t) * 33 ^ c, so a name that differs from a known one only in its first two
    // characters can be chosen to hash the same.
    const std::string known = "java.io.FileNotFoundException";
    const int target = charStarHash(known.c_str(), 0);
    std::string tail = known.substr(2);
    const int tailHash = charStarHash(tail.c_str(), 0);
    std::string collider;
    for (int a = 33; a < 127 && collider.empty(); ++a) {
        for (int b = 33; b < 127; ++b) {
            const uint32_t h =
                (((static_cast<uint32_t>(tailHash) * 33u) ^ static_cast<uint32_t>(b)) * 33u) ^ static_cast<uint32_t>(a);
            if (static_cast<int>(h) == target && !(a == known[0] && b == known[1])) {
                collider = std::string{static_cast<char>(a), static_cast<char>(b)} + tail;
                break;
            }
        }
    }
    ASSERT_FALSE(collider.empty());
    EXPECT_EQ(charStarHash(collider.c_str(), 0), target);
    EXPECT_EQ(WfsStatus::getCodeByExceptionClass(collider.c_str()), 30005);
}

TEST(WfsStatusTest, CharStarHashValues) {
    EXPECT_EQ(charStarHash("", 0), 5381);
    EXPECT_EQ(charStarHash("a", 0), 177604);
    EXPECT_EQ(charStarHash("abc", 0), 193415941);
    EXPECT_EQ(charStarHash("\xff", 0), -177574);
    EXPECT_EQ(charStarHash("xabc", 1), 193415941);
}

TEST(WfsStatusTest, DetailIsAppendedToTheOwnMessageOnly) {
    WfsStatus withDetail(WfsCode::InvalidArgument, "M", "D");
    EXPECT_EQ(withDetail.getMessage(), "M: D");
    EXPECT_EQ(withDetail.toString(), "Invalid argument: M: D");
    EXPECT_EQ(withDetail.WdoStatus::toString(), "M");
    EXPECT_EQ(withDetail.code, 30004);

    WfsStatus noDetail(WfsCode::InvalidArgument, "M", "");
    EXPECT_EQ(noDetail.getMessage(), "M");
}

TEST(WfsStatusTest, IntConstructorKeepsTheFullBaseCode) {
    WfsStatus status(30001 + 65536, "missing");
    EXPECT_EQ(status.code, 30001 + 65536);
    EXPECT_EQ(status.getCode(), WfsCode::FileNotFound);
    EXPECT_EQ(status.toString(), "missing");
}

TEST(WfsStatusTest, CodeZeroPrintsOkWhateverTheMessage) {
    EXPECT_EQ(WfsStatus(0, "ignored").toString(), "OK");
    EXPECT_EQ(WfsStatus().toString(), "OK");
}

TEST(WfsStatusTest, Factories) {
    struct Case {
        std::shared_ptr<WfsStatus> status;
        WfsCode code;
        std::string text;
    };
    const Case cases[] = {
        {WfsStatus::Corruption("c"), WfsCode::Corruption, "Corruption: c"},
        {WfsStatus::InvalidArgument("i"), WfsCode::InvalidArgument, "Invalid argument: i"},
        {WfsStatus::IOError("e"), WfsCode::IOError, "IO error: e"},
        {WfsStatus::EOFError("end", "at 7"), WfsCode::EndOfFile, "end: at 7"},
        {WfsStatus::ChecksumException("bad"), WfsCode::ChecksumMismatch, "bad"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.status->getCode(), c.code);
        EXPECT_EQ(c.status->toString(), c.text);
        EXPECT_EQ(c.status->code, static_cast<int>(c.code));
    }
}

TEST(WfsStatusTest, OkIsOneObjectPerThread) {
    const WfsStatus* mine = WfsStatus::OK().get();
    EXPECT_EQ(mine, WfsStatus::OK().get());
    EXPECT_TRUE(WfsStatus::OK()->ok());
    const WfsStatus* other = nullptr;
    std::thread([&] { other = WfsStatus::OK().get(); }).join();
    EXPECT_NE(mine, other);
}

}  // namespace
