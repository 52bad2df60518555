#include <gtest/gtest.h>

#include "wirax-store/core/WdoCompositeCrcFileChecksum.h"
#include "wirax-store/core/WdoFileMetaInfo.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoMD5MD5CRC32FileChecksum.h"
#include "wirax-store/core/WdoObjectChecksum.h"
#include "wirax-store/core/WdoPath.h"
#include "wirax-store/core/WdoXAttr.h"

namespace {

std::shared_ptr<std::string> recText(const std::string& text) { return std::make_shared<std::string>(text); }

// 16 digest bytes 0x00, 0x11, ... 0xff.
std::shared_ptr<std::string> recDigest() {
    std::string digest;
    for (int i = 0; i < 16; ++i) {
        digest.push_back(static_cast<char>(i * 0x11));
    }
    return recText(digest);
}

TEST(WdoFileStatusTest, FreshRecordPrintsZerosAndNulls) {
    WdoFileStatus status;
    EXPECT_EQ(status.toString(),
              "[ InodeInfo <null> id <null> size 0 children 0 type File at/mt 0/0 o/g <null>/<null> s/p 0/0 delta 0 "
              "loc <null> ]");
}

TEST(WdoFileStatusTest, FilledRecordPrintsEveryField) {
    WdoFileStatus status;
    status.type = 1;
    status.fileId = recText("16386");
    status.size = -5;
    status.path = std::make_shared<WdoPath>(recText("  kvy://b/dir"));
    status.path->init(nullptr);
    status.childrenNum = 3;
    status.atime = 1700000000000;
    status.mtime = 1700000000001;
    status.owner = recText("alice");
    status.group = recText("staff");
    status.storageState = 2;
    status.storagePolicy = 12;
    status.deltaGeneration = 4;
    status.backendLocation = recText(".tqrdata");
    EXPECT_EQ(status.toString(),
              "[ InodeInfo kvy://b/dir id 16386 size -5 children 3 type Directory at/mt 1700000000000/1700000000001 "
              "o/g alice/staff s/p 2/12 delta 4 loc .tqrdata ]");
    status.type = 3;
    EXPECT_NE(status.toString().find(" type File "), std::string::npos) << "a symbolic link prints as File";
}

TEST(WdoFileStatusTest, UserInfoAndTokensOfUrlsAreMasked) {
    WdoFileStatus status;
    status.path = std::make_shared<WdoPath>(recText("kvy://ak:secret-key:sec-token@b/dir"));
    status.path->init(nullptr);
    status.backendLocation = recText("kvy://id:loc-secret@bucket/data?Signature=qsig");
    const std::string text = status.toString();
    EXPECT_EQ(text.rfind("[ InodeInfo kvy://******@b/dir id ", 0), 0u) << text;
    EXPECT_NE(text.find(" loc kvy://******@bucket/data?Signature=****** ]"), std::string::npos) << text;
    for (const char* secret : {"ak:", "secret-key", "sec-token", "loc-secret", "qsig"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
}

// The namespace service names entries by bare absolute paths, which do not parse as URIs:
// the line shows them as given, never an empty path.
TEST(WdoFileStatusTest, PathsThatAreNoUriPrintAsGiven) {
    struct Case {
        std::shared_ptr<std::string> text;
        std::string shown;
    } cases[] = {
        {recText("/mig/f67"), "/mig/f67"},
        {recText("/"), "/"},
        {recText("relative/f"), "relative/f"},
        {recText("kvy://id:s3cr3t@b c/p"), "kvy://******@b c/p"},
        {nullptr, "<null>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        WdoFileStatus status;
        status.fileId = recText("7");
        status.path = std::make_shared<WdoPath>(c.text);
        status.path->init(nullptr);
        ASSERT_FALSE(status.path->valid);
        EXPECT_EQ(status.toString().rfind("[ InodeInfo " + c.shown + " id 7 size ", 0), 0u) << status.toString();
    }
}

TEST(WdoFileStatusTest, FileIdAsNumber) {
    struct Case {
        std::shared_ptr<std::string> id;
        int64_t value;
    };
    const Case cases[] = {
        {nullptr, -1},
        {recText(""), -1},
        {recText("abc"), -1},
        {recText("99999999999999999999"), -1},
        {recText("123abc"), 123},
        {recText("-42"), -42},
        {recText(" 7"), 7},
        {recText("9223372036854775807"), INT64_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id ? *c.id : "<null>");
        WdoFileStatus status;
        status.fileId = c.id;
        EXPECT_EQ(status.getFileIdInt64(), c.value);
    }
}

TEST(WdoFileMetaInfoTest, DefaultsAndSetters) {
    WdoFileMetaInfo info;
    EXPECT_EQ(info.getAtime(), -1);
    EXPECT_EQ(info.getMtime(), -1);
    EXPECT_EQ(info.getReplication(), 0);
    EXPECT_EQ(info.getBlockSize(), 0);
    EXPECT_FALSE(info.getOwner());
    EXPECT_FALSE(info.getXAttrs());
    EXPECT_FALSE(info.getAclSpec());

    auto xattrs = std::make_shared<WdoFileMetaInfo::XAttrList>();
    xattrs->push_back(std::make_shared<WdoXAttr>(1, recText("user.k"), nullptr));
    info.setXAttrs(xattrs);
    info.setReplication(3);
    EXPECT_EQ(info.getXAttrs(), xattrs);
    EXPECT_EQ(info.getReplication(), 3);
    EXPECT_EQ(xattrs->front()->toString(), "1:user.k:<null>");
}

TEST(WdoFileChecksumTest, TextAndByteForms) {
    struct Case {
        std::shared_ptr<WdoFileChecksum> checksum;
        int32_t mode;
        const char* name;
        const char* text;
        const char* bytes;
    };
    const std::string digestHex = "00112233445566778899aabbccddeeff";
    const Case cases[] = {
        {std::make_shared<WdoMD5MD5CRC32FileChecksum>(1024, recDigest(), 1, 512, 0), 1, "MD5-of-0MD5-of-512CRC32C",
         "MD5-of-0MD5-of-512CRC32C:00112233445566778899aabbccddeeff",
         "000002000000000000000000"
         "00112233445566778899aabbccddeeff"},
        {std::make_shared<WdoMD5MD5CRC32FileChecksum>(0, recDigest(), 2, 0, 0), 1, "MD5-of-0MD5-of-0CRC32",
         "MD5-of-0MD5-of-0CRC32:00112233445566778899aabbccddeeff",
         "000000000000000000000000"
         "00112233445566778899aabbccddeeff"},
        {std::make_shared<WdoMD5MD5CRC32FileChecksum>(1, recDigest(), 1, 512, 262144), 1,
         "MD5-of-262144MD5-of-512CRC32C", "MD5-of-262144MD5-of-512CRC32C:00112233445566778899aabbccddeeff",
         "000002000000000000040000"
         "00112233445566778899aabbccddeeff"},
        {std::make_shared<WdoCompositeCrcFileChecksum>(10, 0xFFFFFFFFu, 1, 512), 0, "COMPOSITE-CRC32C",
         "COMPOSITE-CRC32C:0xffffffff", "ffffffff"},
        {std::make_shared<WdoCompositeCrcFileChecksum>(10, 0x1Au, 0, 512), 0, "COMPOSITE-CRC32",
         "COMPOSITE-CRC32:0x0000001a", "0000001a"},
        {std::make_shared<WdoObjectChecksum>(7, recText("12345678901234567890"), 2), 2, "CRC64ECMA",
         "12345678901234567890", "12345678901234567890"},
        {std::make_shared<WdoObjectChecksum>(7, recText("3735928559"), 1), 1, "CRC32", "3735928559", "3735928559"},
        {std::make_shared<WdoObjectChecksum>(7, recText("1B2M2Y8AsgTpgAmY7PhCfg=="), 3), 3, "MD5",
         "1B2M2Y8AsgTpgAmY7PhCfg==", "1B2M2Y8AsgTpgAmY7PhCfg=="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.checksum->getMode(), c.mode);
        EXPECT_EQ(*c.checksum->getAlgorithmName(), c.name);
        EXPECT_EQ(*c.checksum->toString(), c.text);
        EXPECT_EQ(*c.checksum->getBytes(), c.bytes);
    }
}

TEST(WdoFileChecksumTest, ObjectChecksumSharesItsValue) {
    auto value = recText("etag");
    WdoObjectChecksum checksum(1, value, 5);
    EXPECT_EQ(checksum.toString(), value);
    EXPECT_NE(checksum.getBytes(), value);

    WdoObjectChecksum empty(0, nullptr, 3);
    EXPECT_EQ(empty.getMode(), 3);
    EXPECT_EQ(*empty.getAlgorithmName(), "MD5");
    EXPECT_EQ(*checksum.getAlgorithmName(), "UNKNOWN") << "a mode without a kind names none";
    EXPECT_FALSE(empty.toString());
    EXPECT_EQ(*empty.getBytes(), "");
}

TEST(WdoFileChecksumTest, ShortDigestNeverReadsPastItsEnd) {
    WdoMD5MD5CRC32FileChecksum checksum(1, recText("\x01\x02"), 1, 512, 1);
    EXPECT_EQ(*checksum.toString(), "MD5-of-1MD5-of-512CRC32C:0102");
    WdoMD5MD5CRC32FileChecksum absent(1, nullptr, 1, 512, 1);
    EXPECT_EQ(*absent.toString(), "MD5-of-1MD5-of-512CRC32C:");
}

}  // namespace
