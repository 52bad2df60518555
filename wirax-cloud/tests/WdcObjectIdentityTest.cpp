#include "wirax-cloud/core/object/WdcObjectIdentity.h"

#include <gtest/gtest.h>

#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"

#include <memory>
#include <string>

namespace {

std::shared_ptr<std::string> text(const char* value) { return value ? std::make_shared<std::string>(value) : nullptr; }

WdcObjectPrint print(int64_t size, const char* etag, const char* crc64) {
    return WdcObjectPrint{size, text(etag), text(crc64)};
}

constexpr const char* kMd5A = "5d41402abc4b2a76b9719d911017c592";
constexpr const char* kMd5B = "7d793037a0760186574b0282f2f435e7";
constexpr const char* kParts = "0b2c6d4bd7a8b2c3b9e1e2f1a3c4d5e6-3";

TEST(WdcObjectIdentityTest, ThePrintOfBytesIsTheirLengthMd5AndCrc64) {
    // Both digests computed apart from the code: MD5("hello") and the CRC-64/XZ check value.
    const auto hello = wdcPrintOfBytes("hello");
    EXPECT_EQ(hello.size, 5);
    ASSERT_TRUE(hello.etag);
    EXPECT_EQ(*hello.etag, kMd5A);
    const auto check = wdcPrintOfBytes("123456789");
    ASSERT_TRUE(check.crc64);
    EXPECT_EQ(*check.crc64, "11051210869376104954");
    EXPECT_EQ(*wdcPrintOfBytes("").crc64, "0");
}

TEST(WdcObjectIdentityTest, PlainMd5EtagsDecideAndCrc64OnlyWhereNoEtagCompares) {
    struct Case {
        const char* name;
        WdcObjectPrint expected;
        WdcObjectPrint found;
        WdcObjectIdentity verdict;
    } cases[] = {
        {"same length, ETag and CRC-64", print(5, kMd5A, "7"), print(5, kMd5A, "7"), WdcObjectIdentity::Same},
        {"ETags in other cases", print(5, "5D41402ABC4B2A76B9719D911017C592", nullptr), print(5, kMd5A, nullptr),
         WdcObjectIdentity::Same},
        {"another length", print(5, kMd5A, "7"), print(6, kMd5A, "7"), WdcObjectIdentity::Other},
        // The forged object: another MD5 with the same length and CRC-64.
        {"other MD5, same CRC-64", print(5, kMd5A, "7"), print(5, kMd5B, "7"), WdcObjectIdentity::Other},
        {"same MD5, other CRC-64", print(5, kMd5A, "7"), print(5, kMd5A, "8"), WdcObjectIdentity::Same},
        {"stored in parts, same CRC-64", print(5, kParts, "7"), print(5, kMd5A, "7"), WdcObjectIdentity::Same},
        {"stored in parts, other CRC-64", print(5, kParts, "7"), print(5, kMd5A, "8"), WdcObjectIdentity::Other},
        {"no ETag found, same CRC-64", print(5, kMd5A, "7"), print(5, nullptr, "7"), WdcObjectIdentity::Same},
        {"empty ETag found, other CRC-64", print(5, kMd5A, "7"), print(5, "", "8"), WdcObjectIdentity::Other},
        {"the same multipart ETag, no CRC-64", print(5, kParts, nullptr), print(5, kParts, nullptr),
         WdcObjectIdentity::NotShown},
        {"parts and no CRC-64 found", print(5, kParts, "7"), print(5, kMd5A, ""), WdcObjectIdentity::NotShown},
        {"31 hex digits is no MD5", print(5, "5d41402abc4b2a76b9719d911017c59", "7"),
         print(5, "5d41402abc4b2a76b9719d911017c59", "8"), WdcObjectIdentity::Other},
        {"an unknown length", print(-1, kMd5A, "7"), print(5, kMd5A, "7"), WdcObjectIdentity::NotShown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wdcCompareObjects(c.expected, c.found), c.verdict) << c.name;
        // The rule does not depend on which side is the one expected.
        EXPECT_EQ(wdcCompareObjects(c.found, c.expected), c.verdict) << c.name << " (swapped)";
    }
}

TEST(WdcObjectIdentityTest, APlainMd5EtagIsThirtyTwoHexDigits) {
    EXPECT_TRUE(wdcIsPlainMd5Etag(text(kMd5A)));
    EXPECT_FALSE(wdcIsPlainMd5Etag(text(kParts)));
    EXPECT_FALSE(wdcIsPlainMd5Etag(text("5d41402abc4b2a76b9719d911017c59g")));
    EXPECT_FALSE(wdcIsPlainMd5Etag(text("")));
    EXPECT_FALSE(wdcIsPlainMd5Etag(nullptr));
}

TEST(WdcObjectIdentityTest, OnlyARefusalAtTheOnlySendSaysWhatTheKeyHolds) {
    struct Case {
        int httpStatus;
        const char* errorCode;
        bool wentOutAgain;
        WdcWriteRefusal meaning;
    } cases[] = {
        {409, "FileAlreadyExists", false, WdcWriteRefusal::KeyTaken},
        {412, "PreconditionFailed", false, WdcWriteRefusal::KeyTaken},
        {409, "PositionNotEqualToLength", false, WdcWriteRefusal::NothingStored},
        {403, "AccessDenied", false, WdcWriteRefusal::NothingStored},
        {409, "FileAlreadyExists", true, WdcWriteRefusal::TakenWhenSentAgain},
        {412, "PreconditionFailed", true, WdcWriteRefusal::TakenWhenSentAgain},
        {409, "PositionNotEqualToLength", true, WdcWriteRefusal::Unclear},
        {503, "ServiceUnavailable", false, WdcWriteRefusal::Unclear},
        {500, "FileAlreadyExists", false, WdcWriteRefusal::Unclear},
        {0, "", false, WdcWriteRefusal::Unclear},
    };
    for (const auto& c : cases) {
        WdcStoreHandleCtx ctx;
        auto status = std::make_shared<WdcObjectStatus>(6000 + c.httpStatus, text("refused"));
        status->httpStatus = c.httpStatus;
        status->errorCode = text(c.errorCode);
        ctx.setObjectStatus(status);
        EXPECT_EQ(wdcReadRefusal(ctx, c.wentOutAgain), c.meaning)
            << c.httpStatus << " " << c.errorCode << (c.wentOutAgain ? " after a resend" : " at the only send");
    }
}

}  // namespace
