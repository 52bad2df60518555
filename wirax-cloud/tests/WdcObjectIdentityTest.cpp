/*
 * Checks how two descriptions of a stored object are compared, and what a refused write says about
 * the key. A print holds length, ETag and CRC-64 and comes from bytes in memory, from a HEAD
 * answer, or from literal values in the tables here. Comparing two prints yields Same, Other or
 * NotShown, the last when the fields present prove neither. Two helpers sort ETags into plain MD5
 * and multipart, which decides whether an ETag can be compared. The refusal test depends on one
 * more input, whether an earlier send may already have stored the object.
 */
#include "wirax-cloud/core/object/WdcObjectIdentity.h"

#include <gtest/gtest.h>

#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/response/WdcKvyHeadObjectResponse.h"
#include "wirax-cloud/core/object/response/WdcS3HeadObjectResponse.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Null stays null, so a table can tell a missing field from an empty one.
std::shared_ptr<std::string> text(const char* value) { return value ? std::make_shared<std::string>(value) : nullptr; }

// Leaves storedWhole at its default; whole() below is the variant that sets it.
WdcObjectPrint print(int64_t size, const char* etag, const char* crc64) {
    return WdcObjectPrint{size, text(etag), text(crc64)};
}

constexpr const char* kMd5A = "5d41402abc4b2a76b9719d911017c592";
constexpr const char* kMd5B = "7d793037a0760186574b0282f2f435e7";
// Has the multipart form, 32 hex digits and then "-3" for three parts, so it is no MD5 of the
// content and cannot be compared with one.
constexpr const char* kParts = "0b2c6d4bd7a8b2c3b9e1e2f1a3c4d5e6-3";

TEST(WdcObjectIdentityTest, ThePrintOfBytesIsTheirLengthMd5AndCrc64) {
    // Both digests computed apart from the code: MD5("hello") and the CRC-64/XZ check value.
    const auto hello = wdcPrintOfBytes("hello");
    EXPECT_EQ(hello.size, 5);
    ASSERT_TRUE(hello.etag);
    EXPECT_EQ(*hello.etag, kMd5A);
    const auto check = wdcPrintOfBytes("123456789");
    ASSERT_TRUE(check.crc64);
    // The checksum is held as decimal text, the form in which it is later compared.
    EXPECT_EQ(*check.crc64, "11051210869376104954");
    // No bytes give the number 0 as text, not a missing checksum, so empty objects can still be
    // compared.
    EXPECT_EQ(*wdcPrintOfBytes("").crc64, "0");
}

// Lengths come first: an unknown one gives NotShown and a different one Other. Two plain MD5s then
// decide alone, whatever the CRC-64 says. Otherwise the CRC-64 decides, if both sides have a
// readable one. Equal multipart ETags do not prove sameness. The value 18446744073709551616 is 2
// to the 64th and would wrap to 0, matching the "0" beside it, so it has to be rejected and not
// reduced.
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
        // A CRC-64 is a decimal number: a text that is none tells nothing; leading zeros write
        // the same number.
        {"a CRC-64 that is no number", print(5, kParts, "7"), print(5, kMd5A, "seven"), WdcObjectIdentity::NotShown},
        {"a CRC-64 past 64 bits", print(5, kParts, "18446744073709551616"), print(5, kMd5A, "0"),
         WdcObjectIdentity::NotShown},
        {"the same CRC-64 with a leading zero", print(5, kParts, "7"), print(5, kMd5A, "07"), WdcObjectIdentity::Same},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wdcCompareObjects(c.expected, c.found), c.verdict) << c.name;
        // The rule does not depend on which side is the one expected.
        EXPECT_EQ(wdcCompareObjects(c.found, c.expected), c.verdict) << c.name << " (swapped)";
    }
}

// Describes an object known to have been written in one piece, which makes a multipart ETag on the
// other side telling.
WdcObjectPrint whole(int64_t size, const char* etag, const char* crc64) {
    auto stored = print(size, etag, crc64);
    stored.storedWhole = true;
    return stored;
}

// A plain MD5 stored whole against a multipart ETag is Other at once, even with an unknown length
// and an equal CRC-64. The rule needs the plain MD5 on the whole side: a copy that still carries
// its source's multipart ETag falls back to the usual comparison.
TEST(WdcObjectIdentityTest, BytesStoredWholeAreNeverAnObjectStoredInParts) {
    struct Case {
        const char* name;
        WdcObjectPrint expected;
        WdcObjectPrint found;
        WdcObjectIdentity verdict;
    } cases[] = {
        // The twin another writer uploaded in parts: same length and CRC-64.
        {"stored whole, found in parts, same CRC-64", whole(5, kMd5A, "7"), print(5, kParts, "7"),
         WdcObjectIdentity::Other},
        {"stored whole, found in parts, unknown length", whole(5, kMd5A, "7"), print(-1, kParts, "7"),
         WdcObjectIdentity::Other},
        {"stored whole, found with a plain MD5", whole(5, kMd5A, "7"), print(5, kMd5A, "8"), WdcObjectIdentity::Same},
        // A copy of a source stored in parts is itself stored whole: its plain MD5 does not
        // compare with the source's ETag, the CRC-64 does.
        {"a copy of a source in parts", whole(5, kParts, "7"), print(5, kMd5A, "7"), WdcObjectIdentity::Same},
        {"a copy of a source in parts, no CRC-64", whole(5, kParts, nullptr), print(5, kMd5A, nullptr),
         WdcObjectIdentity::NotShown},
        {"stored whole, found without ETag, same CRC-64", whole(5, kMd5A, "7"), print(5, nullptr, "7"),
         WdcObjectIdentity::Same},
        {"stored whole, found with an unknown length", whole(5, kMd5A, "7"), print(-1, kMd5A, "7"),
         WdcObjectIdentity::NotShown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wdcCompareObjects(c.expected, c.found), c.verdict) << c.name;
        // The flag sits on one side of each pair, so the swap shows that it is honoured on either
        // side.
        EXPECT_EQ(wdcCompareObjects(c.found, c.expected), c.verdict) << c.name << " (swapped)";
    }
    // Bytes in memory count as stored whole without the caller setting the flag.
    EXPECT_TRUE(wdcPrintOfBytes("hello").storedWhole);
}

TEST(WdcObjectIdentityTest, AMultipartEtagIsHexDigitsADashAndTheNumberOfParts) {
    // Upper case is accepted, and the hex part need not have 32 digits.
    for (const char* etag : {kParts, "ABCDEF0123-12", "0-1"}) EXPECT_TRUE(wdcIsMultipartEtag(text(etag))) << etag;
    // The refused texts lack a dash, the digits before it or the number after it, or hold a
    // character that does not belong: a "g", a second dash, a space.
    for (const char* etag : {kMd5A, "", "-3", "abc-", "abc-x", "abg-2", "abc-2-3", "abc- 2"}) {
        EXPECT_FALSE(wdcIsMultipartEtag(text(etag))) << etag;
    }
    EXPECT_FALSE(wdcIsMultipartEtag(nullptr));
}

TEST(WdcObjectIdentityTest, AHeadWithoutALengthOrAnEtagLeavesThemUnknown) {
    // A size of -1 stands for an unknown length and must stay apart from 0, which is a real one.
    // Text such as "5x" is refused as a whole and not read as 5, since a wrong length would make
    // the comparison say Other.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> fields;
        int64_t size;
        bool etag;
    } cases[] = {
        {"every field", {{"Content-Length", "5"}, {"ETag", std::string("\"") + kMd5A + "\""}}, 5, true},
        {"no Content-Length", {{"ETag", std::string("\"") + kMd5A + "\""}}, -1, true},
        {"a length of 0", {{"Content-Length", "0"}}, 0, false},
        {"a length that is no number", {{"Content-Length", "5x"}}, -1, false},
        {"a negative length", {{"Content-Length", "-5"}}, -1, false},
    };
    for (const auto& c : cases) {
        // Both dialects parse their headers in classes of their own, so each row is run through
        // both and has to give the same print.
        for (bool kvy : {true, false}) {
            std::unique_ptr<WdcHeadObjectInnerResponse> head;
            if (kvy) {
                head = std::make_unique<WdcKvyHeadObjectResponse>();
            } else {
                head = std::make_unique<WdcS3HeadObjectResponse>();
            }
            WcomHeaderMap headers;
            for (const auto& [name, value] : c.fields)
                headers.insert_or_assign(name, std::make_shared<std::string>(value));
            // The fields are filled by parsing the headers, so this has to come before the print
            // is taken.
            head->parseXml(headers);
            const auto found = wdcPrintOfHead(*head);
            EXPECT_EQ(found.size, c.size) << c.name << (kvy ? " (Kvy)" : " (S3)");
            // Checks just whether an ETag is present; a missing header must leave null.
            EXPECT_EQ(found.etag != nullptr, c.etag) << c.name << (kvy ? " (Kvy)" : " (S3)");
        }
    }
}

TEST(WdcObjectIdentityTest, APlainMd5EtagIsThirtyTwoHexDigits) {
    EXPECT_TRUE(wdcIsPlainMd5Etag(text(kMd5A)));
    EXPECT_FALSE(wdcIsPlainMd5Etag(text(kParts)));
    // This text has the right length of 32, but its last character is no hex digit.
    EXPECT_FALSE(wdcIsPlainMd5Etag(text("5d41402abc4b2a76b9719d911017c59g")));
    EXPECT_FALSE(wdcIsPlainMd5Etag(text("")));
    EXPECT_FALSE(wdcIsPlainMd5Etag(nullptr));
}

// On a first send, a taken key or a failed precondition means another object is there, and other
// 4xx refusals mean nothing was stored. After a send that may have been stored, the object in the
// way could be the caller's own, so the answer weakens to TakenWhenSentAgain or Unclear. A 5xx
// stays Unclear even with FileAlreadyExists, because the HTTP status is weighed before the code.
TEST(WdcObjectIdentityTest, OnlyARefusalAtTheOnlySendSaysWhatTheKeyHolds) {
    struct Case {
        int httpStatus;
        const char* errorCode;
        bool storedBefore;  // an earlier send may have been stored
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
        // The status is filled by hand, without a response to parse it, so the HTTP status and the
        // error code have to be set separately below.
        auto status = std::make_shared<WdcObjectStatus>(6000 + c.httpStatus, text("refused"));
        status->httpStatus = c.httpStatus;
        status->errorCode = text(c.errorCode);
        // The refusal is read from the context, so the status must be placed there first.
        ctx.setObjectStatus(status);
        EXPECT_EQ(wdcReadRefusal(ctx, c.storedBefore), c.meaning)
            << c.httpStatus << " " << c.errorCode
            << (c.storedBefore ? " after a send that may have been stored" : " with no such send");
    }
}

}  // namespace
