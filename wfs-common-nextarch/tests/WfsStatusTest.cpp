#include "wfs-common-nextarch/ccapi/WfsStatus.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

constexpr const char* kRemote = "org.apache.hadoop.ipc.RemoteException";

struct CodeRow {
    int code;
    const char* prefix;
    const char* exceptionClass;
    bool reverse;  // the class name maps back to this code
};

// The whole code table of the file-system client, one row per code.
const CodeRow kRows[] = {
    {0, "", kRemote, false},
    {30001, "", "java.io.FileNotFoundException", true},
    {30002, "Corruption: ", "org.apache.hadoop.hdfs.server.namenode.CorruptionException", true},
    {30003, "Not implemented: ", "java.io.IOException", false},
    {30004, "Invalid argument: ", "org.apache.hadoop.HadoopIllegalArgumentException", true},
    {30005, "IO error: ", "java.io.IOException", false},
    {30006, "", "org.apache.hadoop.hdfs.server.namenode.NotReplicatedYetException", true},
    {30007, "", "org.apache.hadoop.fs.InvalidPathException", true},
    {30008, "Server standby ", "org.apache.hadoop.ipc.StandbyException", true},
    {30009, "", kRemote, false},
    {30010, "", "org.apache.hadoop.hdfs.server.blockmanagement.NotEnoughReplicasException", true},
    {30011, "", "org.apache.hadoop.hdfs.protocol.UnregisteredNodeException", true},
    {30013, "", "org.apache.hadoop.hdfs.server.namenode.LeaseExpiredException", true},
    {30014, "", "java.lang.UnsupportedOperationException", true},
    {30015, "Already being created ", "org.apache.hadoop.hdfs.protocol.AlreadyBeingCreatedException", true},
    {30016, "", "org.apache.hadoop.hdfs.protocol.RecoveryInProgressException", true},
    {30017, "", "org.apache.hadoop.ipc.RetriableException", true},
    {30018, "", "org.apache.hadoop.security.AccessControlException", true},
    {30019, "", "org.apache.hadoop.hdfs.protocol.UnresolvedPathException", true},
    {30020, "Parent not directory ", "org.apache.hadoop.fs.ParentNotDirectoryException", true},
    {30021, "", "org.apache.hadoop.hdfs.server.namenode.TraverseAccessControlException", true},
    {30022, "", "org.apache.hadoop.hdfs.protocol.AclException", true},
    {30023, "", "org.apache.hadoop.net.InvalidTopologyException", true},
    {30024, "", "org.apache.hadoop.hdfs.server.blockmanagement.UnresolvedTopologyException", true},
    {30025, "", "org.apache.hadoop.hdfs.server.protocol.DisallowedDatanodeException", true},
    {30026, "", "org.apache.hadoop.fs.FileAlreadyExistsException", true},
    {30027, "", kRemote, false},
    {30028, "", kRemote, false},
    {30029, "", "org.apache.hadoop.hdfs.protocol.SnapshotException", true},
    {30030, "", "org.apache.hadoop.hdfs.protocol.NSQuotaExceededException", true},
    {30034, "", "org.apache.hadoop.hdfs.protocol.SnapshotAccessControlException", true},
    {30038, "", kRemote, false},
    {30044, "", kRemote, false},
    {30045, "", "org.apache.hadoop.fs.ChecksumException", true},
    {30056, "", "org.apache.hadoop.security.token.SecretManager$InvalidToken", true},
    {30057, "", "org.apache.hadoop.fs.UnresolvedLinkException", true},
    {30058, "", "org.apache.hadoop.ipc.RpcNoSuchMethodException", true},
    {30059, "", "javax.security.sasl.SaslException", true},
    {30060, "", kRemote, false},
    {30061, "", kRemote, false},
    {30217, "Server busy ", kRemote, false},
    {30012, "", kRemote, false},  // not a known code
    {12345, "", kRemote, false},
};

TEST(WfsStatusTest, EveryCodeHasItsPrefixAndExceptionClass) {
    int reverseCount = 0;
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.code);
        WfsStatus status(row.code, "m");
        EXPECT_EQ(status.toString(), row.code == 0 ? std::string("OK") : std::string(row.prefix) + "m");
        EXPECT_EQ(WfsStatus::getHadoopExceptionClass(row.code), row.exceptionClass);
        if (row.reverse) {
            ++reverseCount;
            EXPECT_EQ(WfsStatus::getCodeByExceptionClass(row.exceptionClass), row.code);
        }
    }
    EXPECT_EQ(reverseCount, 30);
}

TEST(WfsStatusTest, UnknownAndAmbiguousClassNamesGiveIOError) {
    for (const char* name : {"", "java.io.IOException", kRemote, "java.io.FileNotFoundExceptio", "x.Y", "JAVA.IO.FILENOTFOUNDEXCEPTION"}) {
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
            const uint32_t h = (((static_cast<uint32_t>(tailHash) * 33u) ^ static_cast<uint32_t>(b)) * 33u) ^
                               static_cast<uint32_t>(a);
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
