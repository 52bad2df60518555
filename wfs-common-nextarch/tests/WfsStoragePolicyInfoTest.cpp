#include "wfs-common-nextarch/ccapi/WfsStoragePolicyInfo.h"

#include <gtest/gtest.h>

#include <cstring>

#include "wfs-common-nextarch/ccapi/WfsStoragePolicyOptionsProto.h"
#include "wfs-common-nextarch/ccapi/WfsStoragePolicyOptions_generated.h"

namespace {

std::shared_ptr<std::string> policyBuffer(flatbuffers::FlatBufferBuilder& builder) {
    return std::make_shared<std::string>(reinterpret_cast<const char*>(builder.GetBufferPointer()), builder.GetSize());
}

TEST(WfsStoragePolicyInfoTest, TextForm) {
    WfsStoragePolicyInfo info;
    EXPECT_EQ(*info.toString(), "restoreDays=1");
    info.setRestoreDays(-3);
    EXPECT_EQ(*info.toString(), "restoreDays=-3");
}

TEST(WfsStoragePolicyInfoTest, EncodeWritesTheFieldEvenAtItsDefault) {
    for (int32_t days : {1, 0, 7, -2, INT32_MAX}) {
        SCOPED_TRACE(days);
        auto info = std::make_shared<WfsStoragePolicyInfo>();
        info->setRestoreDays(days);
        auto data = WfsStoragePolicyInfo::encode(info);
        ASSERT_TRUE(data);
        const auto* table = flatbuffers::GetRoot<WfsStoragePolicyOptions>(data->data());
        EXPECT_TRUE(
            reinterpret_cast<const flatbuffers::Table*>(table)->CheckField(WfsStoragePolicyOptions::VT_RESTOREDAYS))
            << "written explicitly";
        EXPECT_EQ(table->restoreDays(), days);
        auto decoded = WfsStoragePolicyInfo::decode(data);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->getRestoreDays(), days);
    }
    EXPECT_FALSE(WfsStoragePolicyInfo::encode(nullptr));
}

TEST(WfsStoragePolicyInfoTest, AnEmptyTableDecodesToOneDay) {
    flatbuffers::FlatBufferBuilder builder;
    WfsStoragePolicyOptionsBuilder table(builder);
    builder.Finish(table.Finish());
    auto decoded = WfsStoragePolicyInfo::decode(policyBuffer(builder));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->getRestoreDays(), 1);
}

TEST(WfsStoragePolicyInfoTest, RefusesBuffersThatDoNotVerify) {
    auto valid = WfsStoragePolicyInfo::encode(std::make_shared<WfsStoragePolicyInfo>());
    auto pastEnd = std::make_shared<std::string>(*valid);
    const uint32_t offset = 4096;
    std::memcpy(pastEnd->data(), &offset, sizeof(offset));
    auto truncated = std::make_shared<std::string>(valid->substr(0, valid->size() - 2));
    // A large buffer whose root offset points past its end is refused too: every size is verified.
    auto large = std::make_shared<std::string>(2 * 1024 * 1024, '\0');
    const uint32_t farOffset = 0x7FFFFFF0;
    std::memcpy(large->data(), &farOffset, sizeof(farOffset));

    struct Case {
        const char* what;
        std::shared_ptr<std::string> data;
    };
    const Case cases[] = {
        {"null", nullptr},
        {"empty", std::make_shared<std::string>()},
        {"four bytes", std::make_shared<std::string>("\x04\0\0\0", 4)},
        {"root past the end", pastEnd},
        {"truncated", truncated},
        {"large and corrupt", large},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(WfsStoragePolicyInfo::decode(c.data));
        EXPECT_FALSE(WfsStoragePolicyOptionsProto::fromData(c.data));
    }
}

TEST(WfsStoragePolicyOptionsProtoTest, SharesTheBufferUntilChanged) {
    auto info = std::make_shared<WfsStoragePolicyInfo>();
    info->setRestoreDays(5);
    auto data = WfsStoragePolicyInfo::encode(info);
    auto proto = WfsStoragePolicyOptionsProto::fromData(data);
    ASSERT_TRUE(proto);
    EXPECT_EQ(proto->encode(), data) << "an unchanged wrapper hands back the buffer it views";
    EXPECT_EQ(proto->getRestoreDays(), 5);

    // Setting the default over a buffer that holds another value must stick.
    proto->setRestoreDays(1);
    EXPECT_EQ(proto->getRestoreDays(), 1);
    auto rebuilt = proto->encode();
    EXPECT_NE(rebuilt, data);
    EXPECT_EQ(WfsStoragePolicyInfo::decode(rebuilt)->getRestoreDays(), 1);
    EXPECT_EQ(proto->encode(), rebuilt);

    WfsStoragePolicyOptionsProto fresh;
    EXPECT_EQ(fresh.getRestoreDays(), 1);
    auto freshData = fresh.encode();
    ASSERT_TRUE(freshData);
    EXPECT_EQ(WfsStoragePolicyInfo::decode(freshData)->getRestoreDays(), 1);
}

}  // namespace
