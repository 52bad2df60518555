#include "wirax-base/core/WcomHeaderMap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::shared_ptr<std::string> text(const char* value) { return std::make_shared<std::string>(value); }

TEST(WcomHeaderMapTest, AFieldIsFoundHoweverItsNameIsSpelled) {
    WcomHeaderMap fields;
    fields.emplace("etag", text("\"d41d8cd98f00b204e9800998ecf8427e\""));
    fields.emplace("X-Kvy-Hash-Crc64ecma", text("0"));
    for (const char* name : {"ETag", "etag", "ETAG", "eTaG"}) {
        const auto found = fields.find(name);
        ASSERT_NE(found, fields.end()) << name;
        EXPECT_EQ(*found->second, "\"d41d8cd98f00b204e9800998ecf8427e\"") << name;
    }
    EXPECT_EQ(fields.count("x-kvy-hash-crc64ecma"), 1u);
    // Only ASCII letters fold: other bytes and lengths still tell names apart.
    EXPECT_EQ(fields.count("etag "), 0u);
    EXPECT_EQ(fields.count("e-tag"), 0u);
    EXPECT_EQ(fields.count("\xc3\x89tag"), 0u);
}

TEST(WcomHeaderMapTest, AFieldSetInTwoSpellingsIsOneField) {
    WcomHeaderMap fields;
    fields["Content-Type"] = text("application/xml");
    fields["content-type"] = text("text/plain");
    ASSERT_EQ(fields.size(), 1u);
    // The first spelling is kept as the name; the last value set is the value.
    EXPECT_EQ(fields.begin()->first, "Content-Type");
    EXPECT_EQ(*fields.begin()->second, "text/plain");
    EXPECT_FALSE(fields.emplace("CONTENT-TYPE", text("x")).second);
}

}  // namespace
