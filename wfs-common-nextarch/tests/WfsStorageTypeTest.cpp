#include "wfs-common-nextarch/ccapi/WfsStorageType.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(WfsStorageTypeTest, ParsesNamesExactly) {
    struct Case {
        std::shared_ptr<std::string> name;
        int32_t value;
    };
    const Case cases[] = {
        {std::make_shared<std::string>("RAM_DISK"), 0},
        {std::make_shared<std::string>("SSD"), 1},
        {std::make_shared<std::string>("DISK"), 2},
        {std::make_shared<std::string>("ARCHIVE"), 3},
        {std::make_shared<std::string>("archive"), 2},
        {std::make_shared<std::string>("Disk"), 2},
        {std::make_shared<std::string>(""), 2},
        {std::make_shared<std::string>("TAPE"), 2},
        {nullptr, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? *c.name : "<null>");
        EXPECT_EQ(WfsStorageType::parseStorageType(c.name), c.value);
    }
}

TEST(WfsStorageTypeTest, UnknownNumbersLeaveTheTableAlone) {
    EXPECT_EQ(WfsStorageType::parseStorageType(7), 0);
    EXPECT_EQ(WfsStorageType::parseStorageType(-1), 0);
    EXPECT_EQ(WfsStorageType::parseStorageType(3), 3);
    auto types = WfsStorageType::getNonTransientTypes();
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(WfsStorageType::parseStorageType(std::shared_ptr<std::string>()), 2);
    EXPECT_EQ(WfsStorageType::getMovableTypes().size(), 3u);
    EXPECT_EQ(WfsStorageType::getTypesSupportingQuota().size(), 3u);
}

TEST(WfsStorageTypeTest, TypesFromNumbers) {
    struct Case {
        int32_t value;
        int32_t number;
        const char* name;  // null: no name
        bool transient;
    };
    const Case cases[] = {
        {0, 0, "RAM_DISK", true}, {1, 1, "SSD", false},   {2, 2, "DISK", false},
        {3, 3, "ARCHIVE", false}, {9, 0, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        WfsStorageType type(c.value);
        EXPECT_EQ(type.getStorageTypeValue(), c.number);
        if (c.name) {
            ASSERT_TRUE(type.getTypeName());
            EXPECT_EQ(*type.getTypeName(), c.name);
        } else {
            EXPECT_FALSE(type.getTypeName());
        }
        EXPECT_EQ(type.isTransient(), c.transient);
        EXPECT_EQ(type.isMovable(), !c.transient);
        EXPECT_EQ(type.supportTypeQuota(), !c.transient);
    }
    // The name is shared with the table, not copied.
    EXPECT_EQ(WfsStorageType(3).getTypeName(), WfsStorageType(WfsStorageTypeEnum::ARCHIVE).getTypeName());
    EXPECT_EQ(WfsStorageType::getStorageType(WfsStorageTypeEnum::SSD)->getStorageTypeValue(), 1);
    WfsStorageType empty;
    EXPECT_EQ(empty.getStorageTypeValue(), 0);
    EXPECT_FALSE(empty.getTypeName());
    EXPECT_FALSE(empty.isTransient());
}

TEST(WfsStorageTypeTest, DiskIsTheDefault) {
    EXPECT_EQ(WfsStorageType::getDefaultType(), 2);
    ASSERT_TRUE(WfsStorageType::DEFAULT);
    EXPECT_EQ(WfsStorageType::DEFAULT->getStorageTypeValue(), 2);
    EXPECT_EQ(*WfsStorageType::DEFAULT->getTypeName(), "DISK");
}

}  // namespace
