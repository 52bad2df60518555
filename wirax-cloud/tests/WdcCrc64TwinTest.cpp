// The test support's CRC-64 twin: other bytes of an object's length and CRC-64, the object
// another writer could store to pass for it where only length and CRC-64 are compared.
#include <gtest/gtest.h>

#include <string>

#include "wirax-base/core/WcomCrc64.h"
#include "wirax-cloud/core/object/WdcObjectIdentity.h"
#include "wirax-cloud/tests/WdcCallTestSupport.h"

namespace {

uint64_t crcOf(const std::string& text) { return WcomCrc64::CalcCrc(0, text.data(), text.size()); }

TEST(WdcCrc64TwinTest, ATwinHasTheLengthAndCrc64ButAnotherMd5) {
    std::string binary(40, '\0');
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 37 + 11);
    struct Case {
        const char* name;
        std::string original;
        std::string prefix;
    } cases[] = {
        {"a converted file and its append", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", "theirs"},
        {"bytes that are no text", binary, ""},
        {"twenty bytes to solve after the prefix", "theirs" + std::string(20, 'q'), "theirs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string twin = wirax::testing::crc64Twin(c.original, c.prefix);
        ASSERT_EQ(twin.size(), c.original.size());
        EXPECT_NE(twin, c.original);
        EXPECT_EQ(twin.substr(0, c.prefix.size()), c.prefix);
        EXPECT_EQ(crcOf(twin), crcOf(c.original));
        for (size_t i = c.prefix.size(); i < twin.size(); ++i) {
            EXPECT_TRUE(twin[i] >= '`' && twin[i] <= 'o') << "byte " << i << " is " << int(twin[i]);
        }
        // The identity rule tells them apart by MD5; length and CRC-64 alone would not.
        const auto original = wdcPrintOfBytes(c.original);
        const auto other = wdcPrintOfBytes(twin);
        EXPECT_EQ(wdcCompareObjects(original, other), WdcObjectIdentity::Other);
        EXPECT_EQ(wdcCompareObjects(WdcObjectPrint{original.size, nullptr, original.crc64},
                                    WdcObjectPrint{other.size, nullptr, other.crc64}),
                  WdcObjectIdentity::Same);
    }
}

TEST(WdcCrc64TwinTest, NoTwinWithoutBytesEnoughToSolve) {
    // Four bits in each of fewer than sixteen bytes cannot reach every CRC-64.
    EXPECT_EQ(wirax::testing::crc64Twin("0123456789", ""), "");
    EXPECT_EQ(wirax::testing::crc64Twin("ab", "abc"), "");
}

}  // namespace
